/*
 * Recognises a secret search text and answers it with a small fixed-size sheet. A search text goes
 * through showIfCreditsPhrase(), which tests it, builds the sheet and hands it to the window
 * manager; the OK button later closes it through that same manager.
 */
#include "shell/sheets/CreditsWindowController.h"

#include "shell/logic/WindowManager.h"

#include "model/text/StringUtil.h"
#include "store/resources/LocaleManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// "who made quivern" in any case or accents, and nothing more.
const QStringList kWords = {QStringLiteral("who"), QStringLiteral("made"), QStringLiteral("quivern")};
// The three words have 3 + 4 + 7 letters, and two spaces bring that to 16. Change this number
// together with kWords.
constexpr int kPhraseLength = 16;
} // namespace

CreditsWindowController::CreditsWindowController(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CreditsWindowController"));
    auto* title = new QLabel(QStringLiteral("quiVern"), this);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    QFont big = title->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() + 8);
    title->setFont(big);
    auto* body = new QLabel(QStringLiteral("Designed and built by the quiVern team.\nThank you for keeping your "
                                           "secrets with us."),
                            this);
    body->setTextFormat(Qt::PlainText);
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    okButton_ = new QPushButton(LocaleManager::translate(QStringLiteral("OK")), this);
    okButton_->setObjectName(QStringLiteral("okButton"));
    okButton_->setDefault(true);
    okButton_->setMinimumWidth(90);
    // Closing goes through the window manager because that is also what put the sheet up.
    connect(okButton_, &QPushButton::clicked, this, [] { WindowManager::sharedInstance().closeSheet(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton_);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(14);
    layout->addWidget(title);
    layout->addWidget(body, 1);
    layout->addLayout(buttons);
    setFixedSize(380, 220);
}

bool CreditsWindowController::isCreditsPhrase(const QString& searchText) {
    // The length is what rules out longer texts: "who made quivern?" has 17 characters and stops
    // here.
    if (searchText.size() != kPhraseLength)
        return false;
    // Word order is not checked, so "made who quivern" passes as well.
    return std::all_of(kWords.cbegin(), kWords.cend(),
                       [&](const QString& word) { return StringUtil::contain(searchText, word); });
}

bool CreditsWindowController::showIfCreditsPhrase(const QString& searchText) {
    if (!isCreditsPhrase(searchText))
        return false;
    // Created without a parent; WA_DeleteOnClose lets the sheet free itself once it is closed, so
    // nobody has to keep this pointer.
    auto* sheet = new CreditsWindowController();
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    if (WindowManager::sharedInstance().displaySheet(sheet))
        return true;
    // A sheet that was not displayed never gets the close that would delete it, so it is released
    // here, and the caller learns that nothing was shown.
    sheet->deleteLater();
    return false;
}
