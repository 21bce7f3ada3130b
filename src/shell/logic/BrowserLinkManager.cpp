/*
 * Checks an address, optionally copies a credential, then opens the address, in that order, so a
 * refused address leaves the clipboard untouched. Copying and opening go through two replaceable
 * functions, copy_ and open_. Whether and what to copy is read from the settings on each call. The
 * index methods translate between the stored choice and its row in the list of choices.
 */
#include "shell/logic/BrowserLinkManager.h"

#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "store/resources/LocaleManager.h"
#include "store/services/ShellServices.h"

#include <QDesktopServices>

namespace {

const QString kCopyOptionKey = QStringLiteral("copyOption");
const QString kCopyChoiceKey = QStringLiteral("copyOptionOnURLOpening");
const QString kPassCopy = QStringLiteral("passCopy");
const QString kLoginCopy = QStringLiteral("loginCopy");

} // namespace

// These defaults apply until setCopyFunction() or setOpenFunction() replaces them.
BrowserLinkManager::BrowserLinkManager(QObject* parent)
    : QObject(parent), copy_([](const QString& text) { ShellServices::instance()->setContentIntoPasteBoard(text); }),
      open_([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {}

BrowserLinkManager::~BrowserLinkManager() = default;

BrowserLinkManager& BrowserLinkManager::sharedInstance() {
    // Created on first use. Other instances read and write the same settings, but settingsChanged
    // comes only from the instance whose setter was called.
    static BrowserLinkManager instance;
    return instance;
}

bool BrowserLinkManager::isOpenableAddress(const QUrl& url) {
    // Requiring a host refuses addresses such as "mailto:name" or a bare "example.com", which
    // parses as a path without scheme or host.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp");
}

bool BrowserLinkManager::openURL(const QString& url, const QString& password, const QString& login) {
    // Spaces around the address are removed first, since strict parsing does not tolerate them.
    const QUrl address(url.trimmed(), QUrl::StrictMode);
    if (!isOpenableAddress(address)) {
        // The address itself stays out of the log: it is the user's data.
        QV_WARN(QStringLiteral("An address that is not http, https or ftp was not opened"));
        return false;
    }
    // Only "passCopy" selects the password; with any other stored choice the login is copied. The
    // copy happens before the result of opening is known, so it remains even if the browser does
    // not start.
    if (isCopyOptionActivated() && copy_)
        copy_(copyOptionOnURLOpening() == kPassCopy ? password : login);
    return open_ && open_(address);
}

bool BrowserLinkManager::isCopyOptionActivated() const {
    return UserDefaults::sharedInstance().boolForKey(kCopyOptionKey, false);
}

void BrowserLinkManager::setIsCopyOptionActivated(bool on) {
    if (UserDefaults::sharedInstance().setValue(kCopyOptionKey, on))
        emit settingsChanged();
}

QString BrowserLinkManager::copyOptionOnURLOpening() const {
    // Until a choice is stored, the password is the one copied.
    return UserDefaults::sharedInstance().stringForKey(kCopyChoiceKey, kPassCopy);
}

void BrowserLinkManager::setCopyOptionOnURLOpening(const QString& choice) {
    if (UserDefaults::sharedInstance().setValue(kCopyChoiceKey, choice))
        emit settingsChanged();
}

QList<BrowserLinkManager::CopyChoice> BrowserLinkManager::openURLWithCopyOptionAvailable() {
    return {{LocaleManager::translate(QStringLiteral("Login")), kLoginCopy},
            {LocaleManager::translate(QStringLiteral("Password")), kPassCopy}};
}

int BrowserLinkManager::copyOptionOnURLOpeningIndex() const {
    const QString choice = copyOptionOnURLOpening();
    const QList<CopyChoice> choices = openURLWithCopyOptionAvailable();
    // The position follows the list order: "loginCopy" gives 0 and "passCopy" gives 1.
    for (int i = 0; i < choices.size(); ++i) {
        if (choices.at(i).value == choice)
            return i;
    }
    return -1;
}

void BrowserLinkManager::setCopyOptionOnURLOpeningIndex(int index) {
    const QList<CopyChoice> choices = openURLWithCopyOptionAvailable();
    // An index outside the list, including the -1 that the getter can answer, changes nothing.
    if (index >= 0 && index < choices.size())
        setCopyOptionOnURLOpening(choices.at(index).value);
}
