#pragma once

#include "backup/ImportExportResult.h"
#include "store/crypto/SecureBytes.h"
#include "store/files/ZipArchive.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class ContextObject;
class ItemInterationController;

Q_DECLARE_METATYPE(std::shared_ptr<ZipArchive>)

// Backups, restores and item-sharing packages. Every operation is a class operation; nothing is kept between
// calls. Long operations run on the global thread pool and deliver progress (0 to 1) and their result on the main
// thread, in the order they were queued; checks that fail before the work is handed over answer at once on the
// calling thread. At most one backup or package write and one restore or package read may run at a time (they
// share the "BACKUP" and "RESTORE" temporary folders).
//
// ImportExportUtil.cpp: the batch runner, its tasks, extraction and locations. ImportExportUtilQVBX.cpp: the
// cross-platform backup. ImportExportUtilQVIS.cpp: the item-sharing package.
class ImportExportUtil {
public:
    using CancelBlock = std::function<bool()>;
    using ProgressBlock = std::function<void(double)>;
    using Completion = std::function<void(const ImportExportResult& result)>;
    using EntryFilter = std::function<bool(const QString& entryName)>;
    using ContextPtr = std::shared_ptr<ContextObject>;
    using ItemPtr = std::shared_ptr<ItemInterationController>;

    // ---- Batch tasks ------------------------------------------------------------------------------------------
    // A named task operation and its argument. "zip" values hold a std::shared_ptr<ZipArchive>.
    struct BatchTask {
        QString selector;
        QVariantMap userInfo;
    };
    using BatchCompletion = std::function<void(bool success, const QVariant& object)>;
    // Runs the tasks in order on the thread pool. Before each task the cancel block is asked (true stops the run);
    // a task that answers an error stops it. Progress 0, then (i + 1) / n after task i; then the completion with
    // the success object, or with false and nothing. Steps already done are not undone.
    static void executeBatchTask(const QList<BatchTask>& tasks, const CancelBlock& cancel,
                                 const ProgressBlock& progress, const QVariant& objectInCaseOfSuccess,
                                 const BatchCompletion& completion);
    // Runs one task by its selector ("createZIPFile:" or "createZIPFile"); nothing when it succeeded, else why
    // the run must stop (an unknown selector included).
    [[nodiscard]] static std::optional<QString> performTask(const QString& selector, const QVariantMap& userInfo);

    // The task operations. "zipFile", "zipKey" -> "zip" is filled in with the new archive.
    [[nodiscard]] static std::optional<QString> createZIPFile(QVariantMap& userInfo);
    // "zip", "filePath", "nameInZip". A file that cannot be added stops the run: the archive would be incomplete.
    [[nodiscard]] static std::optional<QString> addFileToZip(const QVariantMap& userInfo);
    [[nodiscard]] static std::optional<QString> closeZip(const QVariantMap& userInfo);
    // "filePath"; errors are ignored.
    [[nodiscard]] static std::optional<QString> removeFile(const QVariantMap& userInfo);
    // "filePath", "toPath" (must not exist).
    [[nodiscard]] static std::optional<QString> moveFileFromPath(const QVariantMap& userInfo);
    // "userPassword", "toContext" (name of an open store): merges the import store's keys file (an older backup's)
    // into that store's keys.
    [[nodiscard]] static std::optional<QString> restoreKeys(const QVariantMap& userInfo);
    // "FromDir", "ToDir": each entry named "A~B" moves to ToDir/A/B; other names stay where they are.
    [[nodiscard]] static std::optional<QString> restoreFiles(const QVariantMap& userInfo);

    // ---- Extraction -------------------------------------------------------------------------------------------
    // Empties nothing: extracts the entries of the archive into `toPath` (overwriting), with the password when one
    // is given; entries refused by `acceptName` are left out. Unsafe names, links, oversized or damaged entries
    // refuse the whole archive before anything is written. True when the folder then holds more than 10 bytes.
    [[nodiscard]] static bool unzipBackupAtPath(const QString& path, const QString& password, const QString& toPath,
                                                const EntryFilter& acceptName = {}, QString* error = nullptr);

    // ---- Bounds on archives from outside ---------------------------------------------------------------------------
    // What an archive of each kind may hold; an archive whose directory declares more is refused before anything
    // is written. The entries must also fit in the free space of the restore folder's disk.
    struct ArchiveCaps {
        // What a backup holds is encrypted, and encrypted bytes do not compress: an entry may unpack to at most ten
        // times its packed size (plus 4 MiB), and all entries together to ten times the archive's size (plus 4 MiB).
        ZipArchive::Limits backup = [] {
            ZipArchive::Limits limits;
            limits.maxExpansion = 10;
            return limits;
        }();
        // A share may hold no more than this, the package and the sum of its entries alike.
        qint64 shareCap = 10485760;
        [[nodiscard]] ZipArchive::Limits sharing() const {
            ZipArchive::Limits limits = backup;
            limits.maxEntrySize = shareCap;
            limits.maxTotalSize = shareCap;
            return limits;
        }
    };
    // The bounds in force (tests lower them).
    [[nodiscard]] static ArchiveCaps& archiveCaps();

    // ---- Locations --------------------------------------------------------------------------------------------
    [[nodiscard]] static QString crossPlateformDirRestore();   // the "RESTORE" temporary folder
    [[nodiscard]] static QString crossPlateformDirStructure(); // RESTORE/FileStructure
    [[nodiscard]] static QString crossPlateformKeyURL();       // RESTORE/keys
    [[nodiscard]] static QString sharingDirRestore() { return crossPlateformDirRestore(); }
    [[nodiscard]] static QString dataKeyURLWithRoot(const QString& root);         // root/keys.plist
    [[nodiscard]] static QString userDataURLWithRoot(const QString& root);        // root/RootUserDocument
    [[nodiscard]] static QString userContextKeysURLWithRoot(const QString& root); // root/contextKeys
    [[nodiscard]] static QString fileStructureURLWithRoot(const QString& root);   // root/FileStructure

    // ---- Cross-platform backups (".qvbx"; ".qvbz" read only) ----------------------------------------------------
    // PBKDF2-HMAC-SHA1 of the password with the built-in backup salt, 10,000 iterations, 32 bytes.
    [[nodiscard]] static SecureBytes backupEncryptionKeyWithPassword(const QString& password);
    // "yyyy-MM-dd_HH-mm-ss_(N_items).qvbx" in local time.
    [[nodiscard]] static QString backupFileName(const QDateTime& when, qint64 itemCount);
    // The name for now and the items of every user store; also kept in the user default "lastBackupName".
    [[nodiscard]] static QString backupName();

    // A store's folders as a backup takes them: its tree ("RootUserDocument") and its key files; and the names its
    // records give its categories (by identifier), to name a category whose own file is lost.
    struct StoreFolders {
        StoreFolders(QString tree, QString keys, QHash<QString, QString> categoryNames = {})
            : tree(std::move(tree)), keys(std::move(keys)), categoryNames(std::move(categoryNames)) {}
        QString tree;
        QString keys;
        QHash<QString, QString> categoryNames;
    };
    // Backs up every user store with the password. Fails at once (alert "Keys cannot be exported for backup")
    // when no data key is loaded. The archive is written under a temporary name in the "BACKUP" folder and given
    // its name only when complete; on failure or cancel nothing is left. The result's path is the archive.
    //
    // The archive is one a restore takes back whole: what a restore would refuse is left out (a category or item
    // whose description file is lost or damaged, a file larger than an entry may be) and the result's `notice` names
    // each, in plain words; when nothing could be kept, or the archive as a whole would be refused, nothing is
    // written and the failure says why. Once written, the archive's directory is checked as a restore checks it.
    static void createCrossPlateformBackupWithUserPassword(const QString& password, const CancelBlock& cancel,
                                                           const ProgressBlock& progress, const Completion& completion);
    // The same for the given folders, under the given file name.
    static void createCrossPlateformBackupOfStores(const QList<StoreFolders>& stores, const QString& fileName,
                                                   const QString& password, const CancelBlock& cancel,
                                                   const ProgressBlock& progress, const Completion& completion);
    // Reads a backup into the import store (emptied first): its keys are decrypted with the password and merged
    // into `mergeKeyInContext`'s keys without replacing any device's different key (a conflict fails the
    // restore), its tree and key files become the import store's and its database is rebuilt from the tree.
    // Without `mergeKeyInContext` no keys file is touched: the decrypted keys come back in the result's `keys`.
    // `fromWindows`: the ".qvbz" form (no archive password, identifiers upper-cased after extraction).
    // Progress 0.1, 0.5, 0.8, 1.0. A wrong password fails after 0.5 with every keys file unchanged.
    static void restoreCrossPlateformBackupFromPath(const QString& path, bool fromWindows,
                                                    const ContextPtr& intoContext, const QString& password,
                                                    const ContextPtr& mergeKeyInContext, const CancelBlock& cancel,
                                                    const ProgressBlock& progress, const Completion& completion);
    // Merges decrypted backup keys into the store's keys file (the test store's own file, else the keys file of
    // the open safe) and reloads the keys in memory. False, with the reason, when the safe is locked, a device
    // is already known under another key, or the file cannot be written.
    [[nodiscard]] static bool restoreCrossPlateformKeys(const DataKeyTable& keys, const ContextPtr& toContext,
                                                        QString* error = nullptr);
    // Upper-cases the identifiers of a tree made by the Windows edition: folder names and the identifiers in the
    // information files ("categoryId", "ITEM_ID", "itemIdAtCreation" when 36 characters long).
    static void updateFileStructureToUppercaseFromPath(const QString& tree);
    static void updateCategoryFileStructureToUppercaseFromPath(const QString& categoryDirectory);

    // ---- Item-sharing packages (".qvis") -------------------------------------------------------------------------
    // PBKDF2-HMAC-SHA1 of the access key with the salt, 10,000 iterations, 32 bytes.
    [[nodiscard]] static SecureBytes sharingEncryptionKeyWithSalt(const QString& salt, const QString& password);
    // "yyyy-MM-dd HH-mm-ss_(N_items).qvis" in local time.
    [[nodiscard]] static QString sharingFileName(const QDateTime& when, qint64 itemCount);
    // Writes a package of the items: copies of their folders re-encrypted under a new item key, which is sealed
    // under the key of `salt` and `accessKey`. Call on the main thread. The result's path is the package in the
    // "BACKUP" folder; the caller reads it and removes it when done.
    static void prepareSharingForItems(const QList<ItemPtr>& items, const QString& salt, const QString& accessKey,
                                       const CancelBlock& cancel, const ProgressBlock& progress,
                                       const Completion& completion);
    // Opens a package with `salt` and `accessKey` into a new category "New Category" of the import store (emptied
    // first), its items re-encrypted to this device's key. Fails without any progress when the access key is
    // wrong. Call on the main thread.
    static void restoreSharingFromData(const QByteArray& data, const QString& salt, const QString& accessKey,
                                       const CancelBlock& cancel, const ProgressBlock& progress,
                                       const Completion& completion);
    // Re-encrypts the data values of a property list (top level and in dictionaries held in arrays) and writes
    // it back; false, with the file unchanged, when a value does not decrypt with the old key.
    [[nodiscard]] static bool reencryptPlistFile(const QString& path, QByteArrayView oldKey, QByteArrayView newKey);
    // Every file of every entry of the folder: property lists as above, other files whole. Progress k / (2n + 2)
    // after the k-th of n entries. False at the first file that cannot be re-encrypted.
    [[nodiscard]] static bool reencryptAllItemsInPath(const QString& directory, QByteArrayView oldKey,
                                                      QByteArrayView newKey, const ProgressBlock& progress);

    // Restores a backup of any kind the file's extension names (the readers below); a file of no backup kind fails
    // at once.
    static void restoreBackupFromPath(const QString& path, const ContextPtr& intoContext, const QString& password,
                                      const ContextPtr& mergeKeyInContext, const CancelBlock& cancel,
                                      const ProgressBlock& progress, const Completion& completion);

    // ---- Older backups -----------------------------------------------------------------------------------------
    // A universal backup (".qvbu", sealed with the backup password itself): the store folder it holds becomes the
    // import store's folder, its database checked first (see BackupDatabaseCheck). Keys as for the cross-platform
    // reader. Progress 0.1, 0.8, 1.0.
    static void restoreUniversalBackupFromPath(const QString& path, const ContextPtr& intoContext,
                                               const QString& password, const ContextPtr& mergeKeyInContext,
                                               const CancelBlock& cancel, const ProgressBlock& progress,
                                               const Completion& completion);
    // A database backup (".qvbk", sealed with the backup password itself): its database, checked as above, and its
    // item files in the older per-type folders become the import store's; the store is then opened and its files
    // brought into the current tree (the layout migration). Keys as for the universal reader. The steps run as a
    // batch: progress 0, then after each step.
    static void restoreDBBackupFromPath(const QString& path, const ContextPtr& intoContext, const QString& password,
                                        const ContextPtr& mergeKeyInContext, const CancelBlock& cancel,
                                        const ProgressBlock& progress, const Completion& completion);
    // The data keys of an older backup's keys file, read with the first of the key forms older versions wrote
    // that opens it: the password's salted SHA-256 text as a legacy text key, the same text's bytes as a binary
    // key, then the built-in fallback text key (`fallbackOnly` then tells that the password played no part).
    // Nothing when none opens it.
    [[nodiscard]] static std::optional<DataKeyTable> olderBackupKeys(const QString& keysFile, const QString& password,
                                                                     bool* fallbackOnly = nullptr);
    // Those keys added to the store's keys as restoreCrossPlateformKeys does.
    [[nodiscard]] static bool restoreKeysWithUserPassword(const QString& password, const QString& keysFile,
                                                          const ContextPtr& toContext, QString* error = nullptr);

    // ---- Bringing a restored backup into a store ------------------------------------------------------------------
    // What the restored store holds, for the restore sheet: "modificationDate", "fileSize" (texts of the backup
    // file), "categoryCount", "itemCount" (numbers) and their texts "categoryLocalCount", "itemLocalCount". The
    // store must not be open (the readers close it). Completes on the main thread; false when its database cannot
    // be opened.
    using InfoCompletion = std::function<void(bool success, const QVariantMap& info)>;
    static void retrieveBackupInfoAtPath(const QString& path, const ContextPtr& context,
                                         const InfoCompletion& completion);
    [[nodiscard]] static QString localizedTextForCategoryCount(qint64 count); // "No category", "1 category", …
    [[nodiscard]] static QString localizedTextForItemCount(qint64 count);     // "No card", "1 card", …
    // Copies the backup's categories with their items above the target's, in the backup's order, after adding the
    // key files the target lacks. All or nothing: a category that fails or does not report within `timeoutMs`
    // fails the append and the categories already copied are removed again. Call on the main thread; completes on
    // it with the new categories' ids.
    using AppendCompletion = std::function<void(bool success, const QStringList& categoryIds, const QString& error)>;
    // `backupKeys`, when given, are added to the target's keys first (as restoreCrossPlateformKeys does); a
    // conflict there fails before anything is copied.
    static void importInAppendModeFromBackupContext(const ContextPtr& backup, const ContextPtr& target,
                                                    const AppendCompletion& completion,
                                                    const DataKeyTable* backupKeys = nullptr, int timeoutMs = 120000);
    // Puts the restored store in the target's place: the target's folder is moved aside, the restored one moved
    // in and opened; only when its records read back is the old folder removed. On any failure everything is put
    // back as it was and the answer is false, with the reason. Call on the main thread.
    // `backupKeys` as for append.
    [[nodiscard]] static bool importInReplaceModeFromBackupContext(const ContextPtr& backup, const ContextPtr& target,
                                                                   QString* error = nullptr,
                                                                   const DataKeyTable* backupKeys = nullptr);

private:
    // A cancel block that stays answered once it said yes, so that the end can tell a cancel from a failure.
    struct StickyCancel {
        CancelBlock block;
        std::shared_ptr<std::atomic_bool> asked = std::make_shared<std::atomic_bool>(false);
        bool operator()() const {
            if (!asked->load() && block && block())
                asked->store(true);
            return asked->load();
        }
    };

    // Why a merge of keys was refused: the devices whose backed-up key differs from the one this safe knows.
    [[nodiscard]] static QString keyConflictMessage(const QStringList& devices);
    // The same refusal, found early against the keys loaded in memory (the merge itself still decides).
    [[nodiscard]] static std::optional<QString> keyConflictWithLoadedKeys(const DataKeyTable& keys);
    // Failures that are not the user's answer (a wrong password, a cancel) are shown whatever the settings.
    static void showFailure(const QString& message);
    // Shows the failure and completes at once, on the calling thread (checks made before the work starts).
    static void failAtOnce(const Completion& completion, const QString& message);
    // A reader's first step on the calling thread: without a store it fails at once; an open import store is
    // closed, as its database lies in the folder the reader empties.
    [[nodiscard]] static bool readyToRestoreInto(const ContextPtr& intoContext, const Completion& completion);
    // Ends a failed read: empties the restore folder, shows the failure when asked and completes on the main thread.
    // A cancelled read shows nothing.
    static void failRestore(const Completion& completion, const QString& error, bool show, bool cancelled = false);
    // Why an extraction failed: the archive's own (technical) reason and the entry it concerns.
    struct ExtractionFailure {
        ZipArchive::Failure kind = ZipArchive::Failure::None;
        QString entry;
        QString technical;
        bool wrongPassword = false;
    };
    // Extracts an archive from outside under `limits`: the cancel block is asked between entries and chunks, and
    // progress runs from `from` to `to` while large archives are extracted.
    [[nodiscard]] static bool extractOutsideArchive(const QString& path, const QString& password, const QString& toPath,
                                                    const ZipArchive::Limits& limits, const EntryFilter& acceptName,
                                                    const StickyCancel& cancel, const ProgressBlock& progress,
                                                    double from, double to, ExtractionFailure* failure);
    // A failed extraction told in plain words, the entry named by what it holds ('the attached document of the
    // item "Gmail" in the category "Bank" is damaged'), never by its path. With `backupKey`, item titles are
    // decrypted with the keys the archive holds under it. `what` names the archive ("The backup <file name>" when
    // empty).
    [[nodiscard]] static QString extractionFailureText(const QString& path, const QString& password,
                                                       const ExtractionFailure& failure,
                                                       const SecureBytes* backupKey = nullptr,
                                                       const QString& what = QString());
    // The last step of the older readers, on the main thread: opens the restored store (a database this version
    // cannot open refuses the backup), runs `convert` when given, closes the store, then adds the keys.
    // `unprotected`: the keys opened with the built-in fallback key only, which the user is told.
    static void finishRestoreOfDatabase(const ContextPtr& store, const ContextPtr& mergeKeyInContext,
                                        const std::shared_ptr<DataKeyTable>& keys, const QString& path,
                                        const std::function<bool(QString*)>& convert, bool unprotected,
                                        const ProgressBlock& progress, const Completion& completion);
    // The first part of a restored tree that a restore cannot take back (a category or item whose description file
    // is lost or damaged, a file beyond the entry bound), as a message naming it in plain words; nothing when the
    // tree is whole. `flat`: item folders lie directly in the tree (a sharing package), else inside category
    // folders. Item titles are decrypted with `keys` when given.
    [[nodiscard]] static std::optional<QString> refusedPartOfTree(const QString& tree, bool flat,
                                                                  const DataKeyTable* keys = nullptr);
    // Reads a restored tree into the store's records (the store is opened on the main thread) and checks that
    // every category and item folder became a record; false, with a message naming the first that did not.
    [[nodiscard]] static bool rebuildRestoredTree(const ContextPtr& store, const QString& tree, QString* error,
                                                  const DataKeyTable* keys = nullptr);
    // Ends the writing of an archive: gives the finished file its name, or removes it after a failure or a cancel
    // (the failure is shown, prefixed with `failurePrefix`).
    [[nodiscard]] static ImportExportResult finishArchive(const QString& partial, const QString& target,
                                                          const QString& failure, bool cancelled,
                                                          const QString& failurePrefix);
    // Queues progress or the completion to the main thread.
    static void postProgress(const ProgressBlock& progress, double value);
    static void postCompletion(const Completion& completion, ImportExportResult result);
    // A unique name in `directory` for a file being written ("<name>.partial-<id>").
    [[nodiscard]] static QString partialPath(const QString& directory, const QString& name);
};
