/*
 * Centres a large glyph and a wrapping line of text between two stretches, and starts hidden.
 * showMessage() sets text and visibility together, while message() derives its answer from both.
 */
#include "browser/list/EmptyViewControllerOverlay.h"

#include <QLabel>
#include <QVBoxLayout>

EmptyViewControllerOverlay::EmptyViewControllerOverlay(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("emptyOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    picture_ = new QLabel(QStringLiteral("\u25A2"), this);
    QFont big = picture_->font();
    big.setPointSizeF(big.pointSizeF() * 5);
    picture_->setFont(big);
    picture_->setAlignment(Qt::AlignCenter);
    picture_->setForegroundRole(QPalette::PlaceholderText);
    text_ = new QLabel(this);
    text_->setTextFormat(Qt::PlainText);
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    text_->setForegroundRole(QPalette::PlaceholderText);
    QFont font = text_->font();
    font.setPointSizeF(font.pointSizeF() + 3);
    text_->setFont(font);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(picture_);
    layout->addWidget(text_);
    layout->addStretch();
    hide();
}

void EmptyViewControllerOverlay::showMessage(const QString& message) {
    text_->setText(message);
    setVisible(!message.isEmpty());
    if (!message.isEmpty()) {
        // Siblings created or raised later would otherwise cover the overlay.
        raise();
    }
}

QString EmptyViewControllerOverlay::message() const {
    // isVisibleTo() leaves aside whether the window itself is on screen, so the message can be
    // read before the window is shown. A hidden overlay gives an empty string.
    return isVisibleTo(parentWidget()) ? text_->text() : QString();
}
