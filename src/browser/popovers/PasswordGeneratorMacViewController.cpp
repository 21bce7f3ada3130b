/*
 * Proposes a password, rates it and hands it over when OK is pressed. The length lives in the
 * shared PasswordGeneratorManager, not in this widget: the slider writes it there, and refresh
 * generates from it, rates the result and fills the field, the image and the description. OK and
 * Cancel only call their handlers, so closing the popover is left to whoever set them.
 */
#include "browser/popovers/PasswordGeneratorMacViewController.h"

#include "store/passcodes/PasswordCheckerManager.h"
#include "store/passcodes/PasswordGeneratorManager.h"
#include "store/resources/LocaleManager.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString text(const char* key) {
    return LocaleManager::translate(QString::fromUtf8(key));
}

} // namespace

PasswordGeneratorMacViewController::PasswordGeneratorMacViewController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("passwordGeneratorMacViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    auto* lengthRow = new QHBoxLayout;
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("passwordStrenghSlider"));
    // Slider values are lengths times kSliderScale, so the longest length of 64 sits at 640. Code
    // that sets the slider must scale in the same way.
    slider_->setRange(PasswordGeneratorManager::minimumLength * kSliderScale, kLongestLength * kSliderScale);
    // A key press moves 10 units, one whole character, and a page step moves 50, five characters.
    // Smaller steps would often leave the length unchanged.
    slider_->setSingleStep(kSliderScale);
    slider_->setPageStep(5 * kSliderScale);
    slider_->setMinimumWidth(220);
    lengthLabel_ = new QLabel(this);
    lengthLabel_->setObjectName(QStringLiteral("lengthLabel"));
    lengthLabel_->setMinimumWidth(28);
    lengthLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lengthRow->addWidget(new QLabel(text("Length"), this));
    lengthRow->addWidget(slider_, 1);
    lengthRow->addWidget(lengthLabel_);
    layout->addLayout(lengthRow);

    auto* passwordRow = new QHBoxLayout;
    passwordField_ = new QLineEdit(this);
    passwordField_->setObjectName(QStringLiteral("passwordField"));
    // The text comes only from refresh, so the strength shown belongs to the password shown.
    passwordField_->setReadOnly(true);
    passwordField_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    passwordField_->setMinimumWidth(260);
    auto* refreshButton = new QToolButton(this);
    refreshButton->setObjectName(QStringLiteral("refreshButton"));
    refreshButton->setText(QStringLiteral("\u21bb"));
    refreshButton->setToolTip(text("Generate another password"));
    passwordRow->addWidget(passwordField_, 1);
    passwordRow->addWidget(refreshButton);
    layout->addLayout(passwordRow);

    auto* strengthRow = new QHBoxLayout;
    levelIndicator_ = new QLabel(this);
    levelIndicator_->setObjectName(QStringLiteral("levelIndicator"));
    strengthLabel_ = new QLabel(this);
    strengthLabel_->setObjectName(QStringLiteral("passwordStrenghLabel"));
    strengthRow->addWidget(levelIndicator_);
    strengthRow->addWidget(strengthLabel_, 1);
    layout->addLayout(strengthRow);

    auto* buttons = new QHBoxLayout;
    auto* cancelButton = new QPushButton(text("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    auto* okButton = new QPushButton(text("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(cancelButton);
    buttons->addWidget(okButton);
    layout->addLayout(buttons);

    // The slider and its label take the stored length before the signals are connected, so opening
    // the popover does not count as a length change.
    const int stored = PasswordGeneratorManager::sharedInstance().currentPasswordGeneratorNbChar();
    slider_->setValue(stored * kSliderScale);
    lengthLabel_->setText(QString::number(stored));
    connect(slider_, &QSlider::valueChanged, this, &PasswordGeneratorMacViewController::sliderValueChanged);
    connect(refreshButton, &QToolButton::clicked, this, &PasswordGeneratorMacViewController::refresh);
    connect(okButton, &QPushButton::clicked, this, &PasswordGeneratorMacViewController::okButtonPressed);
    connect(cancelButton, &QPushButton::clicked, this, &PasswordGeneratorMacViewController::cancelButtonPressed);
    // The first proposal comes last because refresh writes to the field, the image and the
    // strength label, which must exist by now.
    refresh();
}

// The child widgets are deleted by the QWidget destructor, which runs after this body, so the
// field can still be emptied here.
PasswordGeneratorMacViewController::~PasswordGeneratorMacViewController() {
    passwordField_->clear();
}

// No length is passed: the generator uses the stored one, which is why a new length must be stored
// before this is called. Each call replaces the earlier proposal, and OK can then hand over only
// the new one.
void PasswordGeneratorMacViewController::refresh() {
    const QString password = PasswordGeneratorManager::generatePassword();
    level_ = PasswordCheckerManager::securityLevelForPassword(password);
    levelIndicator_->setPixmap(QPixmap::fromImage(PasswordCheckerManager::securityLevelImage(level_)));
    passwordField_->setText(password);
    // setText leaves the cursor at the end, which would scroll a long password so that its
    // beginning is hidden.
    passwordField_->setCursorPosition(0);
    strengthLabel_->setText(PasswordCheckerManager::securityLevelDescription(level_));
}

// Integer division drops the tenths: 157 gives 15, and so does every value from 150 to 159. Within
// such a span the length equals the stored one and the method returns, so a drag does not replace
// the password at every tenth.
void PasswordGeneratorMacViewController::sliderValueChanged(int value) {
    const int length = value / kSliderScale;
    PasswordGeneratorManager& generator = PasswordGeneratorManager::sharedInstance();
    if (length == generator.currentPasswordGeneratorNbChar())
        return;
    // Stored before refresh, which would otherwise generate at the old length.
    generator.setCurrentPasswordGeneratorNbChar(length);
    lengthLabel_->setText(QString::number(length));
    refresh();
}

// Hands over the field's text as it stands, without generating again. Without a handler the button
// does nothing.
void PasswordGeneratorMacViewController::okButtonPressed() {
    if (chosen_)
        chosen_(passwordField_->text());
}

void PasswordGeneratorMacViewController::cancelButtonPressed() {
    if (dismissed_)
        dismissed_();
}
