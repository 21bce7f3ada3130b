/*
 * Lays out a warning, a text field and two buttons, and keeps the erase button in step with the
 * typed text. The prompt, the placeholder and the check all take the word from EraseAllContent, so
 * they cannot drift apart. The dialog erases nothing and does not close itself after
 * eraseConfirmed; both are left to the receiver. Cancel and Escape end it through QDialog::reject.
 */
#include "shell/windows/EraseAllConfirmation.h"

#include "shell/logic/EraseAllContent.h"

#include "store/resources/LocaleManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {
constexpr int kTextWidth = 360;

// The English literal is the lookup key; it is read as UTF-8, so characters outside ASCII stay
// intact.
QString translated(const char* english) {
    return LocaleManager::translate(QString::fromUtf8(english));
}
} // namespace

EraseAllConfirmation::EraseAllConfirmation(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("eraseAllConfirmation"));
    setWindowTitle(translated("Reset all quiVern content"));
    setModal(true);

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    icon->setFixedWidth(64);

    auto* title = new QLabel(translated("Reset all quiVern content"), this);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() + 1.0);
    title->setFont(titleFont);

    auto* message = new QLabel(
        translated(
            "Warning: if you continue, all your data will be erased.\nYou'll be able to set up a new password and your "
            "app will be empty (your data on iCloud however will not be affected).\n\nAre you really sure you want "
            "to continue?"),
        this);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setFixedWidth(kTextWidth);

    // The word is filled in after the lookup, so the key keeps its %1 and a translation can place
    // the word where its grammar needs it.
    auto* prompt = new QLabel(translated("To confirm, type %1 below:").arg(EraseAllContent::confirmationWord()), this);
    prompt->setTextFormat(Qt::PlainText);
    prompt->setWordWrap(true);
    prompt->setFixedWidth(kTextWidth);

    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("eraseConfirmationField"));
    field_->setPlaceholderText(EraseAllContent::confirmationWord());
    field_->setFixedWidth(kTextWidth);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    texts->addWidget(title);
    texts->addWidget(message);
    texts->addSpacing(4);
    texts->addWidget(prompt);
    texts->addWidget(field_);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(icon);
    top->addLayout(texts, 1);

    cancel_ = new QPushButton(translated("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("eraseCancel"));
    // Return in the text field triggers the default button, so it cancels even when the word is
    // complete and the erase button is enabled.
    cancel_->setDefault(true);
    cancel_->setAutoDefault(true);
    erase_ = new QPushButton(translated("Erase All"), this);
    erase_->setObjectName(QStringLiteral("eraseConfirm"));
    // The field emits no textChanged for its initial state, so the state before the first edit is
    // set here.
    erase_->setEnabled(false);
    // An auto-default button would become the default as soon as it got the focus, taking that
    // role from Cancel.
    erase_->setAutoDefault(false);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(erase_);
    row->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(16);
    layout->addLayout(top);
    layout->addLayout(row);
    // The dialog follows the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(field_, &QLineEdit::textChanged, this,
            [this](const QString& text) { erase_->setEnabled(EraseAllContent::isConfirmed(text)); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(erase_, &QPushButton::clicked, this, [this] {
        // The text is tested again at the click, so the signal depends on what the field holds now
        // and not only on the button's enabled state.
        if (EraseAllContent::isConfirmed(field_->text()))
            emit eraseConfirmed();
    });
}
