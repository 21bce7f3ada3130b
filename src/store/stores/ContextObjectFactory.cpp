/*
 * Builds and configures the application's stores and keeps the temporary keys for cloud stores.
 * Except for the error placeholder, a builder first asks ContextManagement for a registered store
 * and returns that unchanged; otherwise it configures a new ContextObject. The cloud builders also
 * record iCloud tokens and Dropbox user names in the user defaults, where later builds find them.
 * A temporary salt is stored at once while its key is derived on a worker, and the first read
 * moves the finished key into the shared instance. The mutex covers only creating and resetting
 * that instance, so the key maps stay on the main thread.
 */
#include "store/stores/ContextObjectFactory.h"

#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "store/crypto/BackgroundDerivation.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/MasterKeyManagement.h"
#include "store/files/EncFileManagement.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/services/StoreServices.h"
#include "store/stores/ContextManagement.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>

#include <future>

namespace {

// Held only while the shared instance is created, fetched or dropped. The reference that
// sharedInstance() returns is used after the lock is gone.
QMutex factoryMutex;
std::unique_ptr<ContextObjectFactory> sharedFactory;

// Temporary master keys still being derived, by store kind. The derivation is as slow as the passcode check
// itself, and a cloud store rarely needs its key right after log in: it runs on a worker thread, and the first
// one to ask for the key waits for it. Main thread only, like the rest of the temporary pairs.
std::map<QString, std::shared_future<SecureBytes>>& pendingTempKeys() {
    // Lives outside the shared instance, so dropping the instance does not clear it:
    // resetSharedInstance() has to empty it separately.
    static std::map<QString, std::shared_future<SecureBytes>> pending;
    return pending;
}

// Waits for every derivation still running, then forgets them.
void dropPendingTempKeys() {
    for (auto& [name, derivation] : pendingTempKeys())
        dropDerivation(derivation);
    pendingTempKeys().clear();
}

// User-default keys. The first maps a store's full name to the iCloud token recorded for it, the
// second maps a Dropbox account identifier to its user name. Changing either string makes the
// recorded entries unreachable.
const QString kICloudTokens = QStringLiteral("iCloudUbiquityTokens");
const QString kDropboxAccounts = QStringLiteral("DropboxAccountIDS");

// Texts are looked up under the context "ContextObjectFactory", which must match the context in
// the translation files; without a match Qt returns the source text.
QString tr(const char* text) {
    return QCoreApplication::translate("ContextObjectFactory", text);
}

// A name that becomes part of a directory name must stay one plain component.
bool isSafeComponent(const QString& text) {
    // Both kinds of slash are refused on every platform. "iCloud0" passes, while an empty text,
    // "a/b" and ".." fail. Dots are refused only when they are the whole text, so "a..b" passes.
    return !text.isEmpty() && !text.contains(QLatin1Char('/')) && !text.contains(QLatin1Char('\\')) &&
           !text.contains(QChar(0)) && text != QLatin1String(".") && text != QLatin1String("..");
}

// What the user sees of a cloud store of one kind.
struct CloudPresentation {
    // The callers fill this struct by position and every field is a QString, so reordering the
    // fields would compile and silently swap texts and icons.
    QString displayName;
    QString pageIndicator;
    QString sectionIcon;
    QString syncTag;
    QString noSyncTag;
    QString missingFilePlaceholder;
};

// Sets what the cloud kinds have in common and what the user sees, but no path, token or account.
// The caller adds those and then calls regenerateAllContextPath().
void configureCloudStore(ContextObject& store, const CloudPresentation& look) {
    store.setDisplayName(look.displayName);
    store.setSynchronized(true);
    store.setShareAcrossMultipleDevice(true);
    store.setPageControllerIconName(look.pageIndicator);
    store.setIconName(look.sectionIcon);
    store.setSyncTagName(look.syncTag);
    store.setNoSyncTagName(look.noSyncTag);
    store.setThumbnailDifferenciator(look.missingFilePlaceholder);
}

} // namespace

ContextObjectFactory& ContextObjectFactory::sharedInstance() {
    QMutexLocker lock(&factoryMutex);
    if (!sharedFactory)
        sharedFactory.reset(new ContextObjectFactory());
    return *sharedFactory;
}

void ContextObjectFactory::resetSharedInstance() {
    QMutexLocker lock(&factoryMutex);
    // Uses only the static map and never sharedInstance(), which would try to take the mutex
    // already held here and block forever, as a QMutex is not recursive by default.
    dropPendingTempKeys(); // waits for a derivation still running
    sharedFactory.reset();
}

ContextObjectPtr ContextObjectFactory::registered(const QString& name) {
    return ContextManagement::sharedInstance().fileContextWithName(name);
}

ContextObjectPtr ContextObjectFactory::fileContextConfig() {
    if (auto store = registered(configName()))
        return store;
    // The lookup above uses the full name "FileContextConfig", while the new store is created from
    // the short one.
    auto store = ContextObject::contextWithName(QStringLiteral("Config"));
    store->setDisplayName(tr("Config Database"));
    const QString directory = EncFileManagement::dirConfig_NoBackup();
    // The store's own directory is the container itself, not a subdirectory of it as in the backup
    // stores.
    store->setContainerDirectoryPath(directory);
    store->setDirectoryPath(directory);
    store->updateAllPathDependingOnContextDirectoryPath();
    // Set after the paths are recalculated from the directory, so that this file name and the
    // empty key directory below are the values that remain.
    store->setDataBasePath(QDir(directory).filePath(QStringLiteral("QuiVernHD.sqlite")));
    store->setDataKeyDirectory(QString());
    store->setManagedObjectModel(ContextManagement::configModelName());
    store->setSalt(QByteArray());
    store->setSynchronized(false);
    store->setShareAcrossMultipleDevice(false);
    store->setIconName(QStringLiteral("IconSectionCategory_SmartView-dark.png"));
    return store;
}

// `name` is the full name used for the lookup and `shortName` the one used for creation, for
// example "FileContextDefault" and "Default". A registered store comes back before any setter
// runs, so the other arguments have no effect on it.
ContextObjectPtr ContextObjectFactory::watchedStore(const QString& name, const QString& shortName,
                                                    const QString& displayName, bool deviceSalt) {
    if (auto store = registered(name))
        return store;
    auto store = ContextObject::contextWithName(shortName);
    // Tests for a null string, not an empty one: fileContextSmartViews() passes QString() to keep
    // the name the store was created with, whereas an empty but non-null text would be set.
    if (!displayName.isNull())
        store->setDisplayName(displayName);
    if (deviceSalt)
        store->setSalt(CryptoHelper::getDeviceID().toUtf8());
    store->setSynchronized(true);
    // Comes last, so that the paths are regenerated for a store that already has its salt and
    // synchronisation flag.
    store->regenerateAllContextPath();
    return store;
}

ContextObjectPtr ContextObjectFactory::fileContextDefault() {
    return watchedStore(defaultName(), QStringLiteral("Default"), tr("Local"), true);
}

ContextObjectPtr ContextObjectFactory::fileContextFake() {
    return watchedStore(fakeName(), QStringLiteral("Fake"), QStringLiteral("Decoy Safe"), true);
}

ContextObjectPtr ContextObjectFactory::fileContextSmartViews() {
    return watchedStore(smartViewsName(), QStringLiteral("SmartViews"), QString(), false);
}

ContextObjectPtr ContextObjectFactory::fileContextImportBackup() {
    if (auto store = registered(importBackupName()))
        return store;
    // The store gets a subdirectory named after itself, which holds the database and
    // "contextKeys", while "keys" lies beside that subdirectory in the container.
    const QString container = EncFileManagement::dirRestoreBackup();
    const QString directory = QDir(container).filePath(importBackupName());
    return ContextObject::contextWithName(importBackupName(), QString(), container, directory,
                                          QDir(directory).filePath(QStringLiteral("contextKeys")),
                                          QDir(container).filePath(QStringLiteral("keys")),
                                          QDir(directory).filePath(QStringLiteral("UserQuiVern.sqlite")), true,
                                          ContextManagement::userModelName(), QByteArray(), false);
}

ContextObjectPtr ContextObjectFactory::fileContextExportBackup() {
    if (auto store = registered(exportBackupName()))
        return store;
    const QString container = EncFileManagement::dirBackup();
    const QString directory = QDir(container).filePath(exportBackupName());
    // Differs from the import store in the argument after the directory: the container itself is
    // passed here, not a "contextKeys" directory inside the store's own.
    return ContextObject::contextWithName(exportBackupName(), QString(), container, directory, container,
                                          QDir(container).filePath(QStringLiteral("keys")),
                                          QDir(directory).filePath(QStringLiteral("UserQuiVern.sqlite")), true,
                                          ContextManagement::userModelName(), QByteArray(), false);
}

ContextObjectPtr ContextObjectFactory::fileContextTest() {
    if (auto store = registered(testName()))
        return store;
    auto store = ContextObject::contextWithName(testName());
    // The test store keeps the plain name: every path and key derived from it uses "FileContextTest".
    store->setName(testName());
    // The cache paths are set by hand, the second being built from the first. The remaining paths
    // follow from the temporary container below.
    store->setCacheDirectoryPath(QDir(Paths::cacheLocation()).filePath(testName()));
    store->setContextCacheRootDirectoryPath(
        QDir(store->cacheDirectoryPath()).filePath(QStringLiteral("RootUserDocument")));
    store->setContainerDirectoryPath(EncFileManagement::dirTempContainer());
    store->updateAllPathDependingOnContextContainerPath();
    // Reads dataKeyDirectory(), so it has to follow the path update that works out this directory
    // from the container.
    store->setDataKeyUniqueFile(QDir(store->dataKeyDirectory()).filePath(QStringLiteral("testkeys")));
    store->setSalt(QByteArray());
    store->setSynchronized(false);
    return store;
}

ContextObjectPtr ContextObjectFactory::fileContextiCloudWithName(const QString& name) {
    if (!isSafeComponent(name))
        return nullptr;
    // The given name lacks the prefix: "iCloud0" is looked up as "FileContextiCloud0", and a new
    // store is created from "iCloud0".
    if (auto store = registered(QStringLiteral("FileContext") + name))
        return store;
    auto store = ContextObject::contextWithName(name);
    configureCloudStore(*store, {QStringLiteral("iCloud"), QStringLiteral("PageControlCloud"),
                                 QStringLiteral("IconSectionCategory_iCloud-dark.png"), QStringLiteral("iCloudSyncTag"),
                                 QStringLiteral("iCloudSyncTag-NoSync"), QStringLiteral("ThumbnailMissingIcloud")});

    // The token that was current when the store was first built stays its token.
    UserDefaults& defaults = UserDefaults::sharedInstance();
    // Maps store names to tokens. When an entry exists it is used even if the system now reports
    // another token, which lets fileContextiCloudWithUbiquityToken() tell the stores of different
    // iCloud accounts apart.
    QVariantMap tokens = defaults.dictionaryForKey(kICloudTokens);
    if (!defaults.contains(kICloudTokens) || !tokens.contains(store->name())) {
        tokens.insert(store->name(), StoreServices::instance().currentUbiquityToken());
        defaults.setValue(kICloudTokens, tokens);
        (void)defaults.synchronize();
    }
    // Reads the local map, which already holds a token inserted just above, so the new and the
    // known store take the same path.
    store->setUbiquityToken(tokens.value(store->name()).toByteArray());
    store->regenerateAllContextPath();
    return store;
}

bool ContextObjectFactory::isUsableAccountID(const QString& accountID) {
    return isSafeComponent(accountID);
}

ContextObjectPtr ContextObjectFactory::fileContextDropboxWithAccountID(const QString& accountID) {
    if (!isUsableAccountID(accountID))
        return nullptr;
    // Account "42" is looked up as "FileContextDropbox42" and created from "Dropbox42".
    if (auto store = registered(dropboxPrefix() + accountID))
        return store;
    auto store = ContextObject::contextWithName(QStringLiteral("Dropbox") + accountID);
    store->setAccountID(accountID);
    configureCloudStore(*store,
                        {QStringLiteral("Dropbox"), QStringLiteral("PageControlDropBox"),
                         QStringLiteral("IconSectionCategory_DropBox-dark.png"), QStringLiteral("DropBoxSyncTag"),
                         QStringLiteral("DropBoxSyncTag-NoSync"), QStringLiteral("ThumbnailMissingDropBox")});

    UserDefaults& defaults = UserDefaults::sharedInstance();
    QVariantMap accounts = defaults.dictionaryForKey(kDropboxAccounts);
    // Taken before the insertion below, because the answer decides whether the store is marked for
    // first use.
    const bool known = accounts.contains(accountID);
    if (!known) {
        // A store built for an account this installation never had starts with a first reconcile.
        store->markFirstUse();
        const QString userName = StoreServices::instance().linkedDropboxUserName();
        // Without a user name nothing is recorded. The store then gets an empty account name, and
        // the account still counts as unknown the next time its store is built.
        if (!userName.isEmpty()) {
            accounts.insert(accountID, userName);
            defaults.setValue(kDropboxAccounts, accounts);
            (void)defaults.synchronize();
        }
    }
    store->setAccountName(accounts.value(accountID).toString());
    store->regenerateAllContextPath();
    return store;
}

ContextObjectPtr ContextObjectFactory::fileContextError() {
    return ContextObject::contextWithName(errorName(), QString(), QString(), QString(), QString(), QString(), QString(),
                                          false, QString(), QByteArray(), false);
}

QList<ContextObjectPtr> ContextObjectFactory::allDropboxFileContexts() {
    QList<ContextObjectPtr> stores;
    const QVariantMap accounts = UserDefaults::sharedInstance().dictionaryForKey(kDropboxAccounts);
    // Goes through the recorded accounts, not the registered stores, so a store is built for an
    // account that has none registered. Identifiers that cannot name a directory are skipped.
    for (auto it = accounts.constBegin(); it != accounts.constEnd(); ++it) {
        if (auto store = fileContextDropboxWithAccountID(it.key()))
            stores.append(store);
    }
    return stores;
}

// Builds nothing, unlike the Dropbox list: it filters the stores that ContextManagement reports as
// available to the user.
QList<ContextObjectPtr> ContextObjectFactory::alliCloudFileContexts() {
    QList<ContextObjectPtr> stores;
    for (const ContextObjectPtr& store : ContextManagement::sharedInstance().userAvailableFileContext()) {
        if (isICloudName(store->name()))
            stores.append(store);
    }
    return stores;
}

ContextObjectPtr ContextObjectFactory::currentlyLinkediCloudContext() {
    const QByteArray current = StoreServices::instance().currentUbiquityToken();
    // An empty token means that no iCloud account is linked. Searching with it could match a store
    // whose own token is empty.
    if (current.isEmpty())
        return nullptr;
    return fileContextiCloudWithUbiquityToken(current);
}

ContextObjectPtr ContextObjectFactory::fileContextiCloudWithUbiquityToken(const QByteArray& token) {
    for (const ContextObjectPtr& store : alliCloudFileContexts()) {
        if (store->ubiquityToken() == token)
            return store;
    }
    return nullptr;
}

void ContextObjectFactory::generateDefaultSynchronizationDirectoriesForiCloud() {
    const QString container = EncFileManagement::diriCloudContainer();
    // With an empty container the names below would become relative paths, and the directories
    // would be made under the working directory.
    if (container.isEmpty())
        return;
    (void)EncFileManagement::diriCloudKey();
    for (const char* name : {"RootUserDocument", "synchInfo"})
        (void)EncFileManagement::directoryWithCreationAtPath(QDir(container).filePath(QLatin1String(name)), false);
}

void ContextObjectFactory::generateTempMasterKeyAndSaltForContextName(const QString& name, const QString& password) {
    ContextObjectFactory& self = sharedInstance();
    // The salt marks the pair as present. A second call for the same name does nothing, even with
    // another password, until the pair is removed.
    if (self.tempContextSalts_.count(name))
        return;
    const QByteArray salt = CryptoHelper::getUUID().toUtf8();
    const int iterations =
        MasterKeyManagement::iterationsNbForPasswordType(PasswordClass::mainPassword()->passwordType());
    // A key left without its salt is dropped, so that it can never be paired with the new salt.
    self.tempContextMasterKeys_.erase(name);
    if (const auto earlier = pendingTempKeys().find(name); earlier != pendingTempKeys().end())
        dropDerivation(earlier->second);
    // The lambda owns copies of salt, iteration count and password, so the worker reads neither
    // the maps nor the caller's strings. The count is fetched beforehand on the calling thread.
    pendingTempKeys()[name] = deriveKeyInBackground([salt, iterations, password] {
        return MasterKeyManagement::outPutDataWithSalt(QString::fromUtf8(salt), iterations, password);
    });
    // Stored without waiting for the derivation: tempSaltForContextName() answers at once, while
    // the key may still be on its way.
    self.tempContextSalts_[name] = salt;
}

QByteArray ContextObjectFactory::tempSaltForContextName(const QString& name) {
    const auto& salts = sharedInstance().tempContextSalts_;
    const auto it = salts.find(name);
    return it == salts.end() ? QByteArray() : it->second;
}

std::optional<SecureBytes> ContextObjectFactory::tempMasterKeyForContextName(const QString& name) {
    ContextObjectFactory& self = sharedInstance();
    auto& pending = pendingTempKeys();
    const auto derived = pending.find(name);
    if (derived != pending.end()) {
        // get() blocks until the worker is done. The key is cloned because a shared future only
        // gives const access to its result; once the entry is erased, later calls read the map and
        // do not wait.
        self.tempContextMasterKeys_[name] = derived->second.get().clone();
        pending.erase(derived);
    }
    const auto& keys = self.tempContextMasterKeys_;
    const auto it = keys.find(name);
    if (it == keys.end())
        return std::nullopt;
    // The caller gets its own copy, which stays valid after the temporary pair is removed.
    return it->second.clone();
}

void ContextObjectFactory::removeTempMasterKeyAndSaltForContextName(const QString& name) {
    ContextObjectFactory& self = sharedInstance();
    // A derivation may still be running if nobody has asked for the key, so it is dropped before
    // its entry goes.
    if (const auto pending = pendingTempKeys().find(name); pending != pendingTempKeys().end()) {
        dropDerivation(pending->second);
        pendingTempKeys().erase(pending);
    }
    self.tempContextMasterKeys_.erase(name); // SecureBytes wipes itself
    self.tempContextSalts_.erase(name);
}

void ContextObjectFactory::removeAllTempMasterKeyAndSalt() {
    ContextObjectFactory& self = sharedInstance();
    dropPendingTempKeys();
    self.tempContextMasterKeys_.clear();
    self.tempContextSalts_.clear();
}
