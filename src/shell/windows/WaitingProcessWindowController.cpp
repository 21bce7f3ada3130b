/*
 * Builds a small window of fixed size with a message above a busy bar. Its reject is empty, so
 * neither Escape nor the close button ends it; code has to do so through done or hide, which do
 * not pass through reject.
 */
#include "shell/windows/WaitingProcessWindowController.h"

#include "shell/translation/ViewTranslation.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

WaitingProcessWindowController::WaitingProcessWindowController(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("WaitingProcessWindowController"));
    setWindowTitle(QStringLiteral("quiVern"));
    mainView_ = new QWidget(this);
    mainView_->setObjectName(QStringLiteral("mainView"));

    message_ = new QLabel(QStringLiteral("Please wait…"), mainView_);
    message_->setObjectName(QStringLiteral("waitingMessage"));
    message_->setTextFormat(Qt::PlainText);
    message_->setAlignment(Qt::AlignCenter);
    QFont font = message_->font();
    font.setPointSizeF(font.pointSizeF() + 1.0);
    message_->setFont(font);

    // A bar without range runs as a busy indicator.
    spinningWheel_ = new QProgressBar(mainView_);
    spinningWheel_->setObjectName(QStringLiteral("spinningWheel"));
    spinningWheel_->setRange(0, 0);
    spinningWheel_->setTextVisible(false);
    spinningWheel_->setFixedHeight(10);

    auto* content = new QVBoxLayout(mainView_);
    content->setContentsMargins(28, 24, 28, 24);
    content->setSpacing(14);
    content->addWidget(message_);
    content->addWidget(spinningWheel_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(mainView_);
    setFixedSize(320, 110);
    // This comes after the label is created, because the walk reaches only existing widgets and
    // uses their English text as key.
    ViewTranslation::translateView(mainView_);
}

// Translation runs only in the constructor, so a text passed here appears as given and has to be
// in the user's language already.
void WaitingProcessWindowController::setMessage(const QString& message) {
    message_->setText(message);
}
