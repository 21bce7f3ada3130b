#pragma once

#include "store/crypto/SecureBytes.h"

#include <QByteArrayView>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class ContextObject;
class ManagedObject;

// Run-once upgrades of older data. Application-wide upgrades are flagged by a boolean user default, per-store
// ones by a key in the store's information file ("CategoryInfoMissing", "CryptoV3Upgrade"). A store upgrade runs
// only when its key exists and is false, and sets it to true once finished.
class UpgradeManager {
public:
    static inline const QString CategoryInfoMissing = QStringLiteral("CategoryInfoMissing");
    static inline const QString CryptoV3Upgrade = QStringLiteral("CryptoV3Upgrade");
    static inline const QString securityQuestionIsUpgraded = QStringLiteral("securityQuestionIsUpgraded");
    static inline const QString securityQuestionMavericksUpgradeDone =
        QStringLiteral("securityQuestionMavericksUpgradeDone");
    static inline const QString sectionsUpgradeForDropbox = QStringLiteral("sectionsUpgradeForDropbox");
    static inline const QString categoryNameUpgrade = QStringLiteral("categoryNameUpgrade");
    static inline const QString smartViewsUpgrade = QStringLiteral("smartViewsUpgrade");
    static inline const QString dropboxAccountManagementUpgrade = QStringLiteral("dropboxAccountManagementUpgrade");
    static inline const QString lastVersionBeforeUpgrade = QStringLiteral("quiVernLastVersionBeforeUpgrade");

    // ---- Store information file ----------------------------------------------------------------------------
    // The file's dictionary: empty when the store has no information path or the file is missing or unreadable.
    [[nodiscard]] static QVariantMap propertyOfContext(const std::shared_ptr<ContextObject>& store);
    [[nodiscard]] static bool savePropertyOfContext(const std::shared_ptr<ContextObject>& store,
                                                    const QVariantMap& dictionary);
    [[nodiscard]] static bool needUpgradeForKey(const QString& key, const std::shared_ptr<ContextObject>& store);
    // Sets the key to true, keeping the other keys; false when the file could not be written.
    [[nodiscard]] static bool setUpgradeDoneForKey(const QString& key, const std::shared_ptr<ContextObject>& store);
    [[nodiscard]] static bool needUpgradeCategoryInfoMissingForContext(const std::shared_ptr<ContextObject>& store);
    // Writes the information file of every category of the store that has none, then marks the key done; a file
    // that could not be written leaves the key due.
    static bool upgradeCategoryInfoMissingForContext(const std::shared_ptr<ContextObject>& store);
    // Forced: when this installation's own data key has two different forms. Otherwise: when the store's
    // "CryptoV3Upgrade" is due.
    [[nodiscard]] static bool needUpgradeItemEncryptionToVersion3ForContext(const std::shared_ptr<ContextObject>& store,
                                                                            bool forced);

    // ---- Central keys file ---------------------------------------------------------------------------------
    // The keys file of the safe in use ("fakekeys" while the decoy safe is open) is older than version 3.
    [[nodiscard]] static bool needUpgradeCryptoToVersion3ForContext(const std::shared_ptr<ContextObject>& store);
    // When the passcode passes the older check, re-encrypts the store's keys file ("fakekeys" for the decoy store)
    // from the older text form of the master key to the current one. Answers the outcome; a passcode that fails
    // the older check changes nothing and answers false.
    [[nodiscard]] static bool upgradeCryptoManagementToVersion3ForContext(const std::shared_ptr<ContextObject>& store,
                                                                          const QString& passcode);
    [[nodiscard]] static bool
    upgradeMasterKeyManagementToVersion3WithPassword(const QString& passcode,
                                                     const std::shared_ptr<ContextObject>& store);

    // ---- Two forms of a data key ---------------------------------------------------------------------------
    // The current form: the key-bytes rule over the device's data key. Nothing without a key for the device.
    [[nodiscard]] static std::optional<SecureBytes> anewKeyForDeviceID(const QString& deviceId);
    // The older form: the key read as UTF-8 text, kept only when it has at most 32 bytes, zero-padded.
    [[nodiscard]] static std::optional<SecureBytes> oldKeyForDeviceID(const QString& deviceId);
    // Fills the 33 bytes at `out` with zeros, then with the key's UTF-8 text (and its terminating zero) when the
    // key is text of at most 32 bytes.
    static void dataKeyUsingGetCStringForDevice(QByteArrayView key, unsigned char* out);

    // ---- Item re-encryption to the current key form ---------------------------------------------------------
    enum class ReencryptionResult { Unchanged, Reencrypted, Failed };
    // Every item of the store whose device key has two different forms is re-encrypted from the older to the
    // current one; "CryptoV3Upgrade" is set only when every item succeeded (a failed run is tried again).
    [[nodiscard]] static bool upgradeItemEncryptionToVersion3ForContext(const std::shared_ptr<ContextObject>& store);
    // One item: its encrypted attributes and field values, then its files. Crash-safe: the new files and the new
    // information file are written beside the old ones, the database is saved, and only then do they replace the
    // old ones. An item whose values already read with the new key only has such leftover files put in place, so a
    // second run never encrypts twice; a file that does not read with the old key leaves the item as it was.
    [[nodiscard]] static ReencryptionResult reencryptItem(const std::shared_ptr<ContextObject>& store,
                                                          const std::shared_ptr<ManagedObject>& item,
                                                          QByteArrayView oldKey, QByteArrayView newKey);
    // Tests: called once an item's database save succeeded, before its files are put in place; answering true
    // stops the run there, as a crash would.
    static void setInterruptionAfterSaveForTests(std::function<bool()> interruption);

    // The upgrades a store runs once its database is open (none for the templates store): the layout migration
    // when it has no information file (copying for an iCloud store), the missing category files, and, unless the
    // safe is locked while the store holds items, the item re-encryption when due.
    static void runUpgradesAfterOpening(const std::shared_ptr<ContextObject>& store);

    // ---- Store layout ----------------------------------------------------------------------------------------
    // Writes the device keys kept in an older iCloud store's records into the container's key folder, newest record
    // first, for each device whose key file is not there yet; false when the records could not be read.
    static bool extractKeyFromContext(const std::shared_ptr<ContextObject>& store);
    // The store has no information file yet: its files may still be in the older per-type folders.
    [[nodiscard]] static bool contextNeedUpgrade(const std::shared_ptr<ContextObject>& store);
    // Brings an opened store's files from the older per-type folders into the tree: the information files of its
    // categories and items are written where missing and each item's files are moved (copied with
    // `deleteOption` off, as for iCloud stores). Only when every category and item arrived is the store marked
    // migrated, and (with `deleteOption`) are the older folders removed, each only once nothing is left in it;
    // otherwise everything that did not move stays where it was, the user is told how many items were left, and
    // the migration runs again at the next opening. Answers whether the store is migrated.
    static bool upgradeContextToNewDataStructureWithDeleteOption(const std::shared_ptr<ContextObject>& store,
                                                                 bool deleteOption);
    // Moves (or copies) every file an item has in the older folders; stops at the first type that fails.
    [[nodiscard]] static bool upgradeAllAssociatedFileForItem(const std::shared_ptr<ContextObject>& store,
                                                              const std::shared_ptr<ManagedObject>& item, bool copy);
    [[nodiscard]] static bool upgradeDocumentType(int type, const std::shared_ptr<ContextObject>& store,
                                                  const std::shared_ptr<ManagedObject>& item, bool copy);
    // The item's document is the one file without which it cannot migrate.
    [[nodiscard]] static bool isFileTypeMandatory(int type) { return type == 3; }
    // Writes the information file {"timeStamp": now}; the store then counts as migrated.
    [[nodiscard]] static bool contextHasBeenUpgraded(const std::shared_ptr<ContextObject>& store);

    // ---- Application upgrades ------------------------------------------------------------------------------
    // Once (flag "sectionsUpgradeForDropbox"): with the iCloud setting on, the categories of the linked iCloud store
    // move behind the orders below 1000 that the other stores use. The flag is set even when nothing changed.
    static void upgradeCategoriesUserOrderForTheDropboxVersion();
    // The move itself for one store: when its first category's order is below 1000 every category gets 1000 more,
    // is saved and has its file written. False when a save or a file failed.
    static bool raiseCategoryOrdersOfStore(const std::shared_ptr<ContextObject>& store);
    // Once (flag "categoryNameUpgrade"): the names and descriptions of the local store's categories, and of the
    // linked iCloud store's with the iCloud setting on, become their translations in the "categories" table.
    static void upgradeCategoriesNameToTranslatedOnes();
    // The translation for one store. A name or description that the table does not know stays as it is.
    static bool translateCategoryNamesOfStore(const std::shared_ptr<ContextObject>& store);
    // Keeps one Dropbox store per account: a single-account store directory "FileContextDropbox" beside the
    // local store is renamed after the linked account. A failed rename leaves the flag unset (retried at the
    // next launch).
    static void upgradeDropboxAccountsManagement();
    // Renames the single store's directory to the account's store directory. An empty folder tree at the target
    // (left by an earlier attempt) is replaced; files there, or a registered store of the account, refuse the move.
    [[nodiscard]] static bool moveSingleDropboxStore(const QString& legacyDirectory, const QString& accountID);
    [[nodiscard]] static bool needMavericksSecurityQuestionUpgrade();
    // Sets "securityQuestionMavericksUpgradeDone" and tells the shell that the passcode may be reset again.
    static void upgradeMavericksSecurityQuestionDone();
    static void upgradeSecurityQuestionDone();
    // At the first set-up of a new safe: marks done the upgrades that cannot apply to it (the security
    // questions are set under the current scheme, Dropbox stores are kept per account from the start) and records
    // the application version.
    static void markUpgradesDoneAtFirstSetUp(const QString& applicationVersion);
};
