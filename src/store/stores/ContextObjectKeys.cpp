// The store master key's per-device key files: writer, reader, import into the central keys and alignment after
// a passcode change.
#include "store/stores/ContextObject.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "platform/OperationQueue.h"
#include "store/crypto/Crypto.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/crypto/Encryption.h"
#include "store/crypto/MasterKeyManagement.h"
#include "store/errors/ErrorManagement.h"
#include "store/files/EncFileManagement.h"
#include "store/files/FileStructure.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/records/FileRepresentation.h"
#include "store/stores/ContextObjectFactory.h"
#include "store/upgrades/UpgradeManager.h"
#include "store/util/iOSMacDevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <map>
#include <mutex>

namespace {

// A key file is one dictionary under these names. "salt" and "iter_cnt" belong to "enc_key":
// passcode, salt and count derive the store key, and the store key decrypts "enc_key" to the
// device's data key. The three values must therefore come from the same write. A file without
// "salt" is read in the older form.
const QString kDeviceUUID = QStringLiteral("device_UUID");
const QString kSalt = QStringLiteral("salt");
const QString kIterCnt = QStringLiteral("iter_cnt");
const QString kDeviceType = QStringLiteral("device_type");
const QString kDeviceDescription = QStringLiteral("device_description");
const QString kDeviceIdiom = QStringLiteral("device_userInterfaceIdiom");
const QString kEncKey = QStringLiteral("enc_key");
const QString kLastUpdated = QStringLiteral("lastUpdated");

// Writers of one key file run one at a time, so two of them cannot read, compare and replace it together.
std::shared_ptr<std::mutex> keyFileLock(const QString& path) {
    // tableMutex guards the map alone and is released on return; the caller then locks the
    // returned mutex for as long as its file work takes. Entries stay in the map, since dropping
    // one while a writer holds it would give the next writer of that path a different mutex.
    static std::mutex tableMutex;
    static std::map<QString, std::shared_ptr<std::mutex>> locks;
    std::lock_guard lock(tableMutex);
    // operator[] inserts a null pointer for a path seen for the first time, which the next step
    // fills while the table is still locked.
    std::shared_ptr<std::mutex>& entry = locks[path];
    if (!entry)
        entry = std::make_shared<std::mutex>();
    return entry;
}

// A key file comes from any device of the synchronised folder, and its count sets how long each passcode attempt
// takes: only the counts devices write (those of the passcode kinds) are accepted.
std::optional<int> peerIterationCount(const QVariant& stored) {
    // A value that is no number converts to 0, so the flag is tested as well as the count. The
    // comparison is made in 64 bits before narrowing: 4294967296 plus an accepted count would
    // shrink to that count as a 32-bit int, but here it is refused.
    bool isNumber = false;
    const qlonglong count = stored.toLongLong(&isNumber);
    const int shortCount = MasterKeyManagement::iterationsNbForPasswordType(MasterKeyManagement::WexDotKind);
    const int longCount = MasterKeyManagement::iterationsNbForPasswordType(QString());
    if (!isNumber || (count != shortCount && count != longCount))
        return std::nullopt;
    return static_cast<int>(count);
}

// The count follows the type the main passcode has at the time of the call, so a key file written
// after a change of type records the new count.
int mainPasswordIterations() {
    return MasterKeyManagement::iterationsNbForPasswordType(PasswordClass::mainPassword()->passwordType());
}

// The device identifiers of the central table (a snapshot).
QStringList centralDeviceIDs() {
    // The export exists to list the device identifiers, so it is encrypted under a throwaway
    // random key and its values are dropped. The table can be listed this way without the main
    // master key.
    const SecureBytes probe = DataKeyFactory::generateRandomKey();
    return DataKeyFactory::sharedInstance().exportCurrentInMemoryKeysWithEncryptionKey(probe.view()).keys();
}

// Arguments are taken by value and copied into the closure because it runs after the caller has
// returned. A null completion queues nothing.
template <typename Completion, typename... Args> void callOnMain(const Completion& completion, Args... args) {
    if (completion)
        MainQueue::async([completion, args...] { completion(args...); });
}

} // namespace

// An empty result means that the identifier gives no file name or that the store has no key
// directory. Callers test for it before they touch the disk, since a bare file name would resolve
// against the working directory.
QString ContextObject::keyFilePathForDeviceID(const QString& deviceId) const {
    const QString fileName = EncFileManagement::keyFileNameForDeviceID(deviceId);
    if (fileName.isEmpty() || dataKeyDirectory_.isEmpty())
        return {};
    return QDir(dataKeyDirectory_).filePath(fileName);
}

// The idiom is read from the key file, so it enters the image name after an exact, case-sensitive
// match with a known one. "iPad" gives "IconSectionCategory_iPad-dark.png", while "ipad" gives an
// empty string.
QString ContextObject::deviceImageForKeyInfo(const QVariantMap& keyInfo) {
    const QString idiom = keyInfo.value(kDeviceIdiom).toString();
    for (const char* known : {"iPad", "iPhone", "Mac", "Android"}) {
        if (idiom == QLatin1String(known))
            return QStringLiteral("IconSectionCategory_%1-dark.png").arg(idiom);
    }
    return {};
}

// Reads on the calling thread; openEncryptedKeyFileForDeviceID is the variant that goes through
// the file queue.
std::optional<QVariantMap> ContextObject::getEncryptedKeyFileForDeviceID(const QString& deviceId) const {
    const QString path = keyFilePathForDeviceID(deviceId);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return std::nullopt;
    return FileStructure::coordonateReadDict(path);
}

// Opens a key file in two steps: the passcode gives a store key, and that key decrypts "enc_key".
// A wrong passcode, a refused count and damaged data all end in nullopt, so a caller cannot tell
// them apart from the result.
std::optional<SecureBytes> ContextObject::dataKeyForKeyInfo(const QVariantMap& keyInfo, const QString& password,
                                                            const QString& passwordType) {
    const QByteArray encrypted = keyInfo.value(kEncKey).toByteArray();
    // The test is for a null passcode, not an empty one: an empty but non-null string still goes
    // on to the derivation.
    if (encrypted.isEmpty() || password.isNull())
        return std::nullopt;
    std::optional<SecureBytes> dataKey;
    if (keyInfo.contains(kSalt)) {
        // A stored count is either accepted or ends the attempt; it does not fall back to the
        // count of the passcode type. That count serves files that have a salt but no "iter_cnt".
        const std::optional<int> iterations = keyInfo.contains(kIterCnt)
                                                  ? peerIterationCount(keyInfo.value(kIterCnt))
                                                  : MasterKeyManagement::iterationsNbForPasswordType(passwordType);
        if (!iterations) {
            QV_WARN(QStringLiteral("A key file asks for an iteration count no device writes; it is not opened"));
            return std::nullopt;
        }
        // The salt is the file's own, not this store's salt_, because the file may have been
        // written under another salt than the one in use here.
        const std::optional<SecureBytes> storeKey =
            generateContextMasterKeyWithUserPassword(password, keyInfo.value(kSalt).toByteArray(), *iterations);
        if (!storeKey)
            return std::nullopt;
        dataKey = Crypto::decryptedCopy(encrypted, storeKey->view());
    } else {
        // Older files: the older cloud master key in the text-key form; "iter_cnt" plays no part.
        const QString cloudKey = SyncBridge::instance()->generateiCloudMasterKeyWithPassword(password, passwordType);
        // QByteArray shares its bytes between copies. Detaching gives the in-place decryption and
        // the wipe below a buffer of their own, so that neither can reach the bytes held by
        // keyInfo.
        QByteArray copy = encrypted;
        copy.detach();
        if (Crypto::DEPRECATED_decryptWithKey(copy, cloudKey))
            dataKey = SecureBytes(QByteArrayView(copy));
        // After a successful decryption this buffer holds the plain data key, so it is wiped
        // before it is freed, whatever the outcome.
        Encryption::wipeMemory(copy);
    }
    // Bytes coming out of the decryption do not prove the passcode right. The import takes a
    // returned key as proof that the passcode opens the file, so the consistency test has to come
    // before the return.
    if (!dataKey || !DataKeyFactory::isDataConsistent(dataKey->view()))
        return std::nullopt;
    return dataKey;
}

std::optional<SecureBytes> ContextObject::dataKeyForDeviceID(const QString& deviceId, const QString& password,
                                                             const QString& passwordType) const {
    const std::optional<QVariantMap> keyInfo = getEncryptedKeyFileForDeviceID(deviceId);
    if (!keyInfo)
        return std::nullopt;
    return dataKeyForKeyInfo(*keyInfo, password, passwordType);
}

bool ContextObject::addKeyInContextWithDataKey(const SecureBytes& dataKey, const QString& deviceId) {
    return addKeyInContextWithDataKey(dataKey, deviceId, iOSMacDevice::deviceType(), iOSMacDevice::deviceDesc(),
                                      iOSMacDevice::deviceUserInterface());
}

// The result says whether the write was queued, not whether it succeeded: without a file queue it
// is false, and the KeyFileWrite outcome of a queued write is dropped.
bool ContextObject::addKeyInContextWithDataKey(const SecureBytes& dataKey, const QString& deviceId,
                                               const QString& deviceType, const QString& deviceDesc,
                                               const QString& deviceUI) {
    // The write runs later, when the caller's key may be gone, so it takes a clone. The clone sits
    // behind a shared_ptr because std::function requires a closure that can be copied.
    auto key = std::make_shared<SecureBytes>(dataKey.clone());
    // The weak pointer keeps a waiting write from prolonging the store's life; if the store has
    // gone by then, nothing is written.
    std::weak_ptr<ContextObject> weak = weak_from_this();
    return addFileOperation([weak, key, deviceId, deviceType, deviceDesc, deviceUI] {
        if (const std::shared_ptr<ContextObject> store = weak.lock())
            (void)store->writeKeyFileWithDataKey(*key, deviceId, deviceType, deviceDesc, deviceUI);
    });
}

// Builds the wanted dictionary from the one on disk and writes it when a field differs. Missing
// input or a failed encryption gives Aborted with the key file untouched, matching content gives
// Unchanged, and the write itself gives Written or Failed.
ContextObject::KeyFileWrite ContextObject::writeKeyFileWithDataKey(const SecureBytes& dataKey, const QString& deviceId,
                                                                   const QString& deviceType, const QString& deviceDesc,
                                                                   const QString& deviceUI) {
    if (dataKey.isEmpty()) {
        QV_LOG(QStringLiteral("No data key was provided!"));
        return KeyFileWrite::Aborted;
    }
    // The writer works on its own copy of the master key: a log out that wipes the store's key meanwhile does not
    // touch the bytes in use here.
    const std::optional<SecureBytes> storeKey = masterKey();
    const QString path = keyFilePathForDeviceID(deviceId);
    if (deviceId.isEmpty() || !storeKey || storeKey->isEmpty() || path.isEmpty()) {
        QV_LOG(QStringLiteral("Key adding in context aborted!"));
        return KeyFileWrite::Aborted;
    }

    // The lock covers the read, the comparison and the write up to the return. The pointer is
    // declared before the guard so that the mutex outlives it.
    const std::shared_ptr<std::mutex> fileLock = keyFileLock(path);
    std::lock_guard guard(*fileLock);

    std::optional<QVariantMap> existing;
    if (QFileInfo::exists(path))
        existing = FileStructure::coordonateReadDict(path);
    // Encryption comes before the dictionary is built, so a failure, seen as an empty result,
    // leaves the file as it was.
    const QByteArray encrypted = Crypto::encryptedCopy(dataKey.view(), storeKey->view());
    if (encrypted.isEmpty()) {
        QV_LOG(QStringLiteral("Key adding in context aborted!"));
        return KeyFileWrite::Aborted;
    }
    const int iterations = mainPasswordIterations();

    bool changed = false;
    QVariantMap keyInfo;
    // Starting from the stored dictionary carries over entries this code does not know. Its salt
    // and count also stay, unless "enc_key" is replaced below.
    if (existing) {
        keyInfo = *existing;
    } else {
        keyInfo.insert(kDeviceUUID, deviceId);
        keyInfo.insert(kSalt, salt_);
        keyInfo.insert(kIterCnt, iterations);
        changed = true;
    }
    // Absence is tested apart from the text because a missing entry reads as an empty string: with
    // an empty description the comparison alone would find no difference and the field would not
    // be added.
    for (const auto& [key, text] : {std::pair{kDeviceType, deviceType}, std::pair{kDeviceDescription, deviceDesc},
                                    std::pair{kDeviceIdiom, deviceUI}}) {
        if (!keyInfo.contains(key) || keyInfo.value(key).toString() != text) {
            keyInfo.insert(key, text);
            changed = true;
        }
    }
    // Salt and count are replaced together with the encrypted key, since a reader derives the
    // store key from them. After a passcode change all three move to the new values; when just the
    // description differs, the old three stay and still match one another.
    if (keyInfo.value(kEncKey).toByteArray() != encrypted) {
        keyInfo.insert(kEncKey, encrypted);
        keyInfo.insert(kSalt, salt_);
        keyInfo.insert(kIterCnt, iterations);
        changed = true;
    }
    // Placed before the early return so that the store's salt is persisted even when the key file
    // needs no rewrite.
    persistContextSalt();
    if (!changed)
        return KeyFileWrite::Unchanged;

    QV_LOG(QStringLiteral("Key File URL : %1").arg(path));
    // The time is stamped after the comparison. Set earlier, it would make each call look like a
    // change and send an identical key through synchronisation again.
    keyInfo.insert(kLastUpdated, FileRepresentation::timeStamp());
    const bool written = FileStructure::coordonateWriteDict(
        path, keyInfo, [this, path] { notifyRemoteSharingModificationIfNeededAtUrl(path); });
    return written ? KeyFileWrite::Written : KeyFileWrite::Failed;
}

// Each failure found here, be it no path, no queue, a store that has gone or a file that gives no
// dictionary, reaches the completion on the main queue as false with an empty map.
void ContextObject::openEncryptedKeyFileForDeviceID(const QString& deviceId, const KeyInfoCompletion& completion) {
    const QString path = keyFilePathForDeviceID(deviceId);
    if (path.isEmpty()) {
        callOnMain(completion, false, QVariantMap());
        return;
    }
    std::weak_ptr<ContextObject> weak = weak_from_this();
    const bool queued = addFileOperation([weak, deviceId, completion] {
        const std::shared_ptr<ContextObject> store = weak.lock();
        const std::optional<QVariantMap> keyInfo =
            store ? store->getEncryptedKeyFileForDeviceID(deviceId) : std::nullopt;
        callOnMain(completion, keyInfo.has_value(), keyInfo.value_or(QVariantMap()));
    });
    if (!queued)
        callOnMain(completion, false, QVariantMap());
}

// True means that the central table has a key for the device and that its write is queued. False
// stands for an unknown device as well as for a store without a file queue.
bool ContextObject::updateDataKeyForDeviceID(const QString& deviceId) {
    const std::optional<SecureBytes> key = DataKeyFactory::sharedInstance().getDataKeyForDevice(deviceId);
    if (!key)
        return false;
    return addKeyInContextWithDataKey(*key, deviceId);
}

// Tries the passcode on each entry of the key directory and collects the dictionaries that open,
// not the decrypted keys; importKeysFromKeyInfos decrypts them again. With three files of which
// two open, the completion gets true and two entries; with none, false and an empty list.
void ContextObject::importAllContextKeysCorrespondingToPassword(const QString& password, const QString& passwordType,
                                                                const KeyInfosCompletion& completion) {
    // The directory is copied because the closure holds no reference to the store; the rest of its
    // work needs no store either.
    const QString directory = dataKeyDirectory_;
    const bool queued = addFileOperation([directory, password, passwordType, completion] {
        const std::optional<QStringList> entries =
            QFileInfo(directory).isDir() ? FileStructure::coordinateContentOfDirectory(directory) : std::nullopt;
        if (!entries) {
            callOnMain(completion, false, QList<QVariantMap>());
            return;
        }
        QList<QVariantMap> kept;
        for (const QString& entry : *entries) {
            const std::optional<QVariantMap> keyInfo = FileStructure::coordonateReadDict(entry);
            // A file that does not open is passed over without a message, as it may belong to
            // another passcode.
            if (keyInfo && dataKeyForKeyInfo(*keyInfo, password, passwordType))
                kept.append(*keyInfo);
        }
        callOnMain(completion, !kept.isEmpty(), kept);
    });
    if (!queued)
        callOnMain(completion, false, QList<QVariantMap>());
}

// Returns how many keys entered the central file. A key that fails is reported or logged and
// skipped, so it does not hold up the ones after it.
int ContextObject::importKeysFromKeyInfos(const QList<QVariantMap>& keyInfos, const QString& password,
                                          const QString& passwordType) {
    int added = 0;
    for (const QVariantMap& keyInfo : keyInfos) {
        const std::optional<SecureBytes> key = dataKeyForKeyInfo(keyInfo, password, passwordType);
        if (!key) {
            ErrorManagement::displayCriticalErrorMessage(QStringLiteral("password Is Not Good For key"));
            continue;
        }
        // The identifier comes from a file other devices write: it names a key only in the UUID form.
        const QString deviceId = keyInfo.value(kDeviceUUID).toString();
        // The main master key is fetched again for each entry, so if it disappears part-way the
        // remaining entries are skipped instead of being added under a stale copy.
        const std::optional<SecureBytes> mainKey = MasterKeyManagement::sharedInstance().masterKey();
        Error error;
        // The tests run from left to right, so mainKey is dereferenced after it is known to exist.
        // Upper case gives one identifier one spelling in the central table, whichever case the
        // file uses.
        if (!CryptoHelper::isUUIDString(deviceId) || !mainKey ||
            !DataKeyFactory::sharedInstance().addDataKey(key->view(), deviceId.toUpper(),
                                                         EncFileManagement::fileAppKeys(), mainKey->view(), &error)) {
            QV_LOG(QStringLiteral("External authentication error!"));
            continue;
        }
        (void)DataKeyFactory::sharedInstance().loadDataKeyAtPath(EncFileManagement::fileAppKeys(), mainKey->view());
        // Counted once the key has been added; the result of the reload has no influence on the
        // count.
        ++added;
    }
    return added;
}

// Runs in two stages: the scan reads the files on the file queue, then its completion imports the
// keys on the main queue. The passcode is captured because the second stage has to decrypt again.
void ContextObject::importContextKeysWithPassword(const QString& password, const QString& passwordType,
                                                  const KeyInfosCompletion& completion) {
    std::weak_ptr<ContextObject> weak = weak_from_this();
    importAllContextKeysCorrespondingToPassword(
        password, passwordType,
        [weak, password, passwordType, completion](bool success, const QList<QVariantMap>& infos) {
            // The store may have gone while the scan was waiting. That case takes the failure
            // branch even when the scan found keys.
            const std::shared_ptr<ContextObject> store = weak.lock();
            if (success && store) {
                (void)store->importKeysFromKeyInfos(infos, password, passwordType);
                // Items of the linked iCloud store written under the older form of this device's key are written
                // again under the current one, now that the keys are known.
                const ContextObjectPtr linked = ContextObjectFactory::currentlyLinkediCloudContext();
                if (linked && UpgradeManager::needUpgradeItemEncryptionToVersion3ForContext(linked, true))
                    (void)UpgradeManager::upgradeItemEncryptionToVersion3ForContext(linked);
                // Posted after the import so that views which refresh find the new keys loaded.
                NotificationCenter::defaultCenter().post(Notifications::FORCE_REFRESH_VIEW, store->name());
                if (completion)
                    completion(true, infos);
                return;
            }
            if (completion)
                completion(false, infos);
            ErrorManagement::displayCriticalErrorMessage(QCoreApplication::translate(
                "ContextObject",
                "The encryption key can't be accessed from iCloud. Check you network connection and try again"));
        });
}

// Writes a key file for each device of the central table, whether or not the directory already has
// one. Each write is queued behind this operation, so true means that the writes were accepted,
// not that the files are on disk.
void ContextObject::updateAllContextKeysFromAppCentralKeyFileWithCompletion(const FlagCompletion& completion) {
    // The list is taken on the calling thread, so a device added to the table while the operation
    // waits is left out.
    const QStringList devices = centralDeviceIDs();
    std::weak_ptr<ContextObject> weak = weak_from_this();
    const bool queued = addFileOperation([weak, devices, completion] {
        const std::shared_ptr<ContextObject> store = weak.lock();
        bool ok = store != nullptr;
        for (const QString& device : devices) {
            // Identifiers that are not UUIDs are passed over without turning the result to false;
            // a UUID device whose write cannot be queued does turn it.
            if (store && CryptoHelper::isUUIDString(device) && !store->updateDataKeyForDeviceID(device))
                ok = false;
        }
        callOnMain(completion, ok);
    });
    if (!queued)
        callOnMain(completion, false);
}

// Goes by the files present in the directory, unlike the update above, which goes by the central
// table: a device without a key file does not get one here. Each file is encrypted again under the
// store key in force when its queued write runs.
void ContextObject::alignAllContextReadableItemsDataKeyToCurrentMasterKeyWithCompletion(
    const FlagCompletion& completion) {
    std::weak_ptr<ContextObject> weak = weak_from_this();
    const QString directory = dataKeyDirectory_;
    const bool queued = addFileOperation([weak, directory, completion] {
        const std::shared_ptr<ContextObject> store = weak.lock();
        const std::optional<QStringList> entries = store && QFileInfo(directory).isDir()
                                                       ? FileStructure::coordinateContentOfDirectory(directory)
                                                       : std::nullopt;
        int count = 0;
        // When the store has gone the listing is empty, so the loop body, which uses the store, is
        // not entered.
        for (const QString& entry : entries.value_or(QStringList())) {
            // Only a key file named after a device identifier can name a device of the central table.
            const QString deviceId = QFileInfo(entry).completeBaseName();
            // The name without its last suffix is tested: "notes.txt" gives "notes", which is no
            // UUID, and is skipped. One queued write is enough for a true result.
            if (CryptoHelper::isUUIDString(deviceId) && store->updateDataKeyForDeviceID(deviceId))
                ++count;
        }
        if (completion)
            completion(count > 0);
    });
    if (!queued)
        callOnMain(completion, false);
}
