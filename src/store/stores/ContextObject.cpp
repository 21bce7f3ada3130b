/*
 * Builds store objects, derives their on-disk layout from a name and a container, and holds the
 * salt and master key that belong to them. The short contextWithName works out name, paths and
 * salt itself, while the long one takes them from the caller. The master key is derived on a
 * worker thread from password, salt and iteration count, and keyMutex_ guards both the finished
 * key and the pending derivation. Salt and first-use flag live in the user defaults under keys
 * made from the store name, so they are found again by name alone. Closing a store and deleting
 * its files go through ContextManagement.
 */
#include "store/stores/ContextObject.h"

#include "platform/Log.h"
#include "platform/OperationQueue.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "store/crypto/BackgroundDerivation.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/MasterKeyManagement.h"
#include "store/files/EncFileManagement.h"
#include "store/files/FileInformation.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/records/ManagedObjectContext.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace {

const QString kPageControlDot = QStringLiteral("PageControlDot");
const QString kImportBackupName = QStringLiteral("FileContextImportBackup");

// Only combines text: nothing is created or checked, and an entry that is already absolute comes
// back without the directory.
QString joinPath(const QString& directory, const QString& entry) {
    return QDir(directory).filePath(entry);
}

// The result is dropped, so a directory that could not be created shows up only when something
// later uses the path.
void createDirectory(const QString& path) {
    (void)EncFileManagement::directoryWithCreationAtPath(path, false);
}

int mainPasswordIterations() {
    return MasterKeyManagement::iterationsNbForPasswordType(PasswordClass::mainPassword()->passwordType());
}

QVariantMap defaultStoreOptions() {
    return {{QStringLiteral("migrateAutomatically"), true}, {QStringLiteral("inferMappingAutomatically"), true}};
}

} // namespace

ContextObject::ContextObject() = default;

ContextObject::~ContextObject() {
    // The file-access queue goes first, then the key. Dropping the key waits for a derivation
    // still running, so destroying a store can block for that long.
    stopSynchronization();
    unloadContextMasterKeyFromMemory();
}

QString ContextObject::saltDefaultsKey(const QString& name) {
    return name + QStringLiteral("salt");
}

std::shared_ptr<ContextObject> ContextObject::contextWithName(const QString& displayName) {
    // The constructor is private, which std::make_shared cannot reach, hence the plain new.
    std::shared_ptr<ContextObject> store(new ContextObject());
    QString compact = displayName;
    // Only the space character is removed: "My Store" gives "FileContextMyStore", and so does
    // "MyStore". Folder, cache and defaults keys all follow from this name.
    compact.remove(QLatin1Char(' '));
    store->name_ = QStringLiteral("FileContext") + compact;
    store->displayName_ = displayName;
    store->pageControllerIconName_ = kPageControlDot;
    store->storeOptions_ = defaultStoreOptions();
    store->cacheDirectoryPath_ = joinPath(Paths::cacheLocation(), store->name_);
    store->containerDirectoryPath_ = joinPath(Paths::dataRoot(), QStringLiteral("UserContext"));
    store->contextCacheRootDirectoryPath_ = joinPath(store->cacheDirectoryPath_, QStringLiteral("RootUserDocument"));
    // Needs name_ and containerDirectoryPath_, both set above. The cache paths are not covered by
    // it and are therefore filled in separately.
    store->updateAllPathDependingOnContextContainerPath();
    store->managedObjectModel_ = ContextManagement::userModelName();

    // Salt: the stored one, else the factory's temporary pair of the store's kind, else a new UUID text.
    const QString saltKey = saltDefaultsKey(store->name_);
    UserDefaults& defaults = UserDefaults::sharedInstance();
    // An empty stored value counts as no salt and leads to the fallbacks below.
    const QByteArray stored = defaults.contains(saltKey) ? defaults.dataForKey(saltKey) : QByteArray();
    if (!stored.isEmpty()) {
        store->salt_ = stored;
    } else {
        // Temporary pairs of these two kinds are looked up under the bare prefix, so whatever
        // follows the prefix in the store name is cut off for the lookup. Other names are looked
        // up whole.
        QString lookup = store->name_;
        if (lookup.startsWith(ContextObjectFactory::dropboxPrefix()))
            lookup = ContextObjectFactory::dropboxPrefix();
        else if (lookup.startsWith(ContextObjectFactory::iCloudPrefix()))
            lookup = ContextObjectFactory::iCloudPrefix();
        const QByteArray tempSalt = ContextObjectFactory::tempSaltForContextName(lookup);
        if (!tempSalt.isEmpty()) {
            store->salt_ = tempSalt;
            // Salt and key are taken from the same lookup name, because a master key belongs to
            // the salt it was derived with.
            store->setMasterKey(ContextObjectFactory::tempMasterKeyForContextName(lookup));
        } else {
            // This salt exists only in memory until persistContextSalt is called. Building the
            // store again before that yields another UUID, and the same password would then give a
            // different key.
            store->salt_ = CryptoHelper::getUUID().toUtf8();
        }
    }
    return store;
}

// No defaults and no factory pair are consulted here: an empty salt stays empty, and loading a key
// from a password then does nothing.
std::shared_ptr<ContextObject>
ContextObject::contextWithName(const QString& name, const QString& displayName, const QString& containerDirectoryPath,
                               const QString& directoryPath, const QString& dataKeyDirectory,
                               const QString& dataKeyUniqueFile, const QString& dataBasePath,
                               bool shouldCreateManagedObject, const QString& managedObjectModel,
                               const QByteArray& salt, bool synchronized) {
    std::shared_ptr<ContextObject> store(new ContextObject());
    store->name_ = name;
    store->displayName_ = displayName;
    store->storeOptions_ = defaultStoreOptions();
    store->containerDirectoryPath_ = containerDirectoryPath;
    store->directoryPath_ = directoryPath;
    store->dataKeyDirectory_ = dataKeyDirectory;
    store->dataKeyUniqueFile_ = dataKeyUniqueFile;
    store->dataBasePath_ = dataBasePath;
    store->shouldCreateManagedObject_ = shouldCreateManagedObject;
    store->managedObjectModel_ = managedObjectModel;
    store->salt_ = salt;
    store->synchronized_ = synchronized;
    // Without this check an empty directory would turn the joined paths into ones relative to the
    // working directory. They stay empty instead.
    if (!directoryPath.isEmpty()) {
        store->contextInfoDirectoryPath_ = joinPath(directoryPath, QStringLiteral("contextInformation.nosync"));
        store->contextInfoPath_ = joinPath(store->contextInfoDirectoryPath_, QStringLiteral("context-info.plist"));
        store->contextRootDirectoryPath_ = joinPath(directoryPath, QStringLiteral("RootUserDocument"));
    }
    if (!name.isEmpty()) {
        store->cacheDirectoryPath_ = joinPath(Paths::cacheLocation(), name);
        store->contextCacheRootDirectoryPath_ =
            joinPath(store->cacheDirectoryPath_, QStringLiteral("RootUserDocument"));
    }
    return store;
}

QString ContextObject::pageControllerIconName() const {
    return isInSynch_ ? pageControllerIconName_ : kPageControlDot;
}

QString ContextObject::syncTagName() const {
    return isInSynch_ ? syncTagName_ : QString();
}

QString ContextObject::contextRootDirectoryPath() const {
    if (name_ != kImportBackupName)
        createDirectory(contextRootDirectoryPath_);
    return contextRootDirectoryPath_;
}

QString ContextObject::contextCacheRootDirectoryPath() const {
    createDirectory(contextCacheRootDirectoryPath_);
    return contextCacheRootDirectoryPath_;
}

// Although const, this may finish a pending derivation and store its key, blocking the caller and
// others who want the key meanwhile. The clone stays usable after the store wipes its own key.
std::optional<SecureBytes> ContextObject::masterKey() const {
    std::lock_guard lock(keyMutex_);
    takeDerivedKey();
    if (!masterKey_)
        return std::nullopt;
    return masterKey_->clone();
}

// Waits for a pending derivation too, since only its result tells whether there is a key. It is
// not a quick check right after a password was entered.
bool ContextObject::hasMasterKey() const {
    std::lock_guard lock(keyMutex_);
    takeDerivedKey();
    return masterKey_.has_value();
}

void ContextObject::takeDerivedKey() const {
    if (!derivingKey_.valid())
        return;
    // get() blocks until the worker is done and returns a reference into the future's shared
    // state, so the key must be cloned before the future is reset. A derivation without a result
    // leaves the store without a key.
    const std::optional<SecureBytes>& derived = derivingKey_.get();
    masterKey_ = derived ? std::optional<SecureBytes>(derived->clone()) : std::nullopt;
    derivingKey_ = {}; // the derivation's own copy is wiped with it
}

void ContextObject::setMasterKey(std::optional<SecureBytes> key) {
    std::lock_guard lock(keyMutex_);
    // Done under the lock and before the assignment, so an older derivation cannot replace the key
    // set here.
    dropDerivation(derivingKey_); // a derivation still running is waited for, and its key dropped
    if (masterKey_)
        masterKey_->wipe();
    masterKey_ = std::move(key);
}

void ContextObject::loadContextMasterKeyInMemoryWithUserPassword(const QString& password) {
    // Returns before anything is touched, so a key already loaded stays in place.
    if (salt_.isEmpty())
        return;
    // The worker gets copies of password, salt and iteration count and never uses the store
    // itself. The count is looked up on the calling thread, before the work starts.
    std::shared_future<std::optional<SecureBytes>> derivation =
        deriveKeyInBackground([password, salt = salt_, iterations = mainPasswordIterations()] {
            return generateContextMasterKeyWithUserPassword(password, salt, iterations);
        });
    // Must come before the lock below: setMasterKey locks keyMutex_ itself, and a std::mutex
    // cannot be locked twice by one thread.
    setMasterKey(std::nullopt);
    std::lock_guard lock(keyMutex_);
    derivingKey_ = std::move(derivation);
}

void ContextObject::unloadContextMasterKeyFromMemory() {
    setMasterKey(std::nullopt);
}

void ContextObject::updateMasterKeyForPassword(const QString& password) {
    // Unloading first matters for a store without a salt: the load then returns early, and the old
    // key would otherwise remain.
    unloadContextMasterKeyFromMemory();
    loadContextMasterKeyInMemoryWithUserPassword(password);
}

std::optional<SecureBytes> ContextObject::generateContextMasterKeyWithUserPassword(const QString& password,
                                                                                   const QByteArray& salt,
                                                                                   int iterationNumber) {
    // Only a null string counts as no password. An empty but non-null string is passed on to the
    // derivation.
    if (password.isNull())
        return std::nullopt;
    return MasterKeyManagement::outPutDataWithSalt(QString::fromUtf8(salt), iterationNumber, password);
}

void ContextObject::updateAllPathDependingOnContextContainerPath() {
    // Changing the name or container through the setters moves no path; this has to be called
    // afterwards. With container "/d/UserContext" and name "FileContextA" the directory becomes
    // "/d/UserContext/FileContextA".
    directoryPath_ = joinPath(containerDirectoryPath_, name_);
    updateAllPathDependingOnContextDirectoryPath();
}

void ContextObject::updateAllPathDependingOnContextDirectoryPath() {
    dataKeyDirectory_ = joinPath(directoryPath_, QStringLiteral("contextKeys"));
    dataBasePath_ = joinPath(directoryPath_, QStringLiteral("UserQuiVern.sqlite"));
    contextInfoDirectoryPath_ = joinPath(directoryPath_, QStringLiteral("contextInformation.nosync"));
    contextInfoPath_ = joinPath(contextInfoDirectoryPath_, QStringLiteral("context-info.plist"));
    contextRootDirectoryPath_ = joinPath(directoryPath_, QStringLiteral("RootUserDocument"));
}

// Parents come before children: container, store directory, then the folders inside it.
void ContextObject::regenerateAllContextPath() {
    createDirectory(cacheDirectoryPath_);
    createDirectory(containerDirectoryPath_);
    createDirectory(directoryPath_);
    createDirectory(dataKeyDirectory_);
    // The database path names a file, so only its parent is created, and an empty path has no
    // parent to create.
    if (!dataBasePath_.isEmpty())
        createDirectory(QFileInfo(dataBasePath_).absolutePath());
    createDirectory(contextInfoDirectoryPath_);
    createDirectory(contextRootDirectoryPath_);
    createDirectory(contextCacheRootDirectoryPath_);
}

QString ContextObject::dataBasePathWithDirectoryCreation() const {
    if (!dataBasePath_.isEmpty() && !QFileInfo::exists(dataBasePath_))
        createDirectory(QFileInfo(dataBasePath_).absolutePath());
    return dataBasePath_;
}

// The entry is keyed by the current name, so a renamed store has to persist its salt again to be
// found under the new name.
void ContextObject::persistContextSalt() {
    UserDefaults& defaults = UserDefaults::sharedInstance();
    defaults.setValue(saltDefaultsKey(name_), salt_);
    (void)defaults.synchronize();
}

namespace {

QString firstUseDefaultsKey(const QString& storeName) {
    return storeName + QStringLiteral("InFirstUse");
}

} // namespace

bool ContextObject::isInFirstUse() const {
    // A missing flag reads as false, which is why clearFirstUse can remove the entry instead of
    // storing a value.
    return UserDefaults::sharedInstance().boolForKey(firstUseDefaultsKey(name_), false);
}

void ContextObject::markFirstUse() {
    UserDefaults& defaults = UserDefaults::sharedInstance();
    defaults.setValue(firstUseDefaultsKey(name_), true);
    (void)defaults.synchronize();
}

void ContextObject::clearFirstUse() {
    UserDefaults& defaults = UserDefaults::sharedInstance();
    defaults.removeObjectForKey(firstUseDefaultsKey(name_));
    (void)defaults.synchronize();
}

// salt_ in memory is kept. The next short construction under this name no longer finds the salt
// and falls back to a temporary pair or a new UUID.
void ContextObject::removeContextSaltFromUserDefaults() {
    UserDefaults& defaults = UserDefaults::sharedInstance();
    defaults.removeObjectForKey(saltDefaultsKey(name_));
    (void)defaults.synchronize();
}

QString ContextObject::contextRelativePathForFile(const QString& path) const {
    // The name counts only as a whole path component: cutting at any first occurrence would confuse stores whose
    // names are prefixes of one another ("…iCloud1" inside "…iCloud10/…").
    if (name_.isEmpty())
        return path;
    // Example: name "FileContextiCloud1", path
    // "/d/FileContextiCloud10/FileContextiCloud1/RootUserDocument". The match at 3 ends at 21,
    // before a "0", and is rejected. The search resumes at 4, matches at 23, ends at 41 before a
    // slash, and "/RootUserDocument" is returned.
    qsizetype from = 0;
    while (true) {
        const qsizetype at = path.indexOf(name_, from);
        if (at < 0)
            return path;
        const qsizetype end = at + name_.size();
        const bool startsComponent = at == 0 || path.at(at - 1) == QLatin1Char('/');
        const bool endsComponent = end == path.size() || path.at(end) == QLatin1Char('/');
        // The result keeps its leading slash, and is empty when the path ends with the store's
        // name.
        if (startsComponent && endsComponent)
            return path.mid(end);
        // Moving on by one character rather than by the name's length also finds overlapping
        // matches, and the growing start guarantees that the loop ends.
        from = at + 1;
    }
}

qint64 ContextObject::itemCount() const {
    if (!moc_)
        return 0;
    // A failed count also gives 0, so 0 does not prove that the store is empty.
    return moc_->countForFetchRequest(FetchRequest{QStringLiteral("ITEM"), {}, {}, 0, 0}).value_or(0);
}

QList<QVariantMap> ContextObject::contextStatisticInfo() const {
    // The text is translated before its placeholder is filled in, so a translation has to keep the
    // %1.
    const auto tr = [](const char* text) { return QCoreApplication::translate("ContextObject", text); };
    const auto entry = [](const QString& title) { return QVariantMap{{QStringLiteral("title"), title}}; };
    // This is the date of the directory itself, not of the newest file below it. For a missing
    // directory the date is invalid and its text empty.
    const QDateTime modified = QFileInfo(directoryPath_).lastModified();
    return {
        entry(tr("%1 items").arg(itemCount())),
        entry(tr("Size: %1").arg(FileInformation::formatSize(FileInformation::getDirectoryFileSize(directoryPath_)))),
        entry(tr("Modified on: %1").arg(QLocale().toString(modified, QLocale::ShortFormat)))};
}

void ContextObject::releaseMoc() {
    // shared_from_this needs a living shared_ptr owner, which both contextWithName forms provide.
    // It would throw if called from the destructor.
    ContextManagement::sharedInstance().releaseMOCForType(shared_from_this());
}

void ContextObject::removeAllContextFilesData() {
    removeContextSaltFromUserDefaults();
    // Stopping drops the file-access queue before the files are deleted, so file work offered
    // afterwards is refused by addFileOperation.
    stopSynchronization();
    ContextManagement::removeAllInformationinContext(shared_from_this());
}
