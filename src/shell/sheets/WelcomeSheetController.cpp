/*
 * Lays out a feature introduction from the texts a subclass passes in and remembers in the user
 * defaults that it was read. The constructor builds the whole sheet, alreadyShown() reads the
 * setting, and the Continue button writes it before closing. Nothing here checks the setting
 * before showing, so whoever opens the sheet has to ask alreadyShown() first.
 */
#include "shell/sheets/WelcomeSheetController.h"

#include "shell/logic/WindowManager.h"
#include "shell/translation/ViewTranslation.h"

#include "platform/UserDefaults.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The key is copied into the sheet, and the texts are expected untranslated, since the translation
// runs over the finished views at the end.
WelcomeSheetController::WelcomeSheetController(const QString& objectName, const QString& flagKey, const QString& glyph,
                                               const QString& title, const QString& body, QWidget* parent)
    : QDialog(parent), flagKey_(flagKey) {
    setObjectName(objectName);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    mainView_ = new QWidget(this);
    mainView_->setObjectName(QStringLiteral("mainView"));
    iconMark_ = new QLabel(glyph, mainView_);
    iconMark_->setObjectName(QStringLiteral("iconMarkTextField"));
    iconMark_->setTextFormat(Qt::PlainText);
    iconMark_->setAlignment(Qt::AlignCenter);
    iconMark_->setFixedSize(72, 72);
    QFont glyphFont = iconMark_->font();
    // The glyph scales with the default font: 10 points become 32, inside the fixed 72 by 72
    // square.
    glyphFont.setPointSizeF(glyphFont.pointSizeF() * 3.2);
    iconMark_->setFont(glyphFont);
    iconMark_->setStyleSheet(QStringLiteral("color: #2a6fdb;"));

    auto* titleLabel = new QLabel(title, mainView_);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() + 4);
    titleLabel->setFont(bold);
    auto* bodyLabel = new QLabel(body, mainView_);
    bodyLabel->setObjectName(QStringLiteral("bodyLabel"));
    bodyLabel->setTextFormat(Qt::PlainText);
    bodyLabel->setWordWrap(true);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(10);
    texts->addWidget(titleLabel);
    texts->addWidget(bodyLabel);
    texts->addStretch(1);
    auto* top = new QHBoxLayout(mainView_);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(20);
    // Top alignment keeps the glyph beside the title however many lines the body takes.
    top->addWidget(iconMark_, 0, Qt::AlignTop);
    top->addLayout(texts, 1);

    continueButton_ = new QPushButton(QStringLiteral("Continue"), this);
    continueButton_->setObjectName(QStringLiteral("continueButton"));
    continueButton_->setDefault(true);
    continueButton_->setMinimumWidth(110);
    connect(continueButton_, &QPushButton::clicked, this, &WelcomeSheetController::continueButtonPressed);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(continueButton_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 26, 28, 20);
    layout->setSpacing(18);
    layout->addWidget(mainView_, 1);
    layout->addLayout(buttons);
    // The size does not follow the text. Of the 520 pixels, the margins take 56, the glyph 72 and
    // the gap 20, which leaves 372 for title and body; longer texts must still fit the height.
    setFixedSize(520, 260);
    // The button lies outside mainView_, so it needs its own call.
    ViewTranslation::translateView(mainView_);
    ViewTranslation::translateView(continueButton_);
}

bool WelcomeSheetController::alreadyShown() const {
    // A setting that was never written counts as not shown.
    return UserDefaults::sharedInstance().boolForKey(flagKey_, false);
}

// Only this path records the sheet as seen; when it is dismissed another way, such as with Escape,
// alreadyShown() stays false. The setting is written before the sheet closes.
void WelcomeSheetController::continueButtonPressed() {
    (void)UserDefaults::sharedInstance().setValue(flagKey_, true);
    WindowManager::sharedInstance().closeSheet();
}
