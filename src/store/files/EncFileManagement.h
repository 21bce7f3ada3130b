#pragma once

#include "store/errors/Error.h"
#include "store/records/ManagedObjectContext.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QSizeF>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

class ContextObject;

// The layout service of the safe: the fixed directories and files outside the stores' own trees, the document
// types of an item and the removal of files with error reporting. The database saves and record helpers of
// this class are declared in their own section below and implemented in a source file of their own.
class EncFileManagement {
public:
    static EncFileManagement& sharedInstance();

    // ---- Fixed locations (directories are created, with their parents, whenever they are missing) ----------
    [[nodiscard]] static QString dirLibrary();
    [[nodiscard]] static QString dirPrivateDocRoot() { return dirLibrary(); }
    [[nodiscard]] static QString dirPrivateDocument(); // "Private Documents"
    [[nodiscard]] static QString dirKeys();            // Private Documents/UserKeys
    [[nodiscard]] static QString fileAppKeys();        // UserKeys/keys
    [[nodiscard]] static QString fileAppFakeKeys();    // UserKeys/fakekeys
    [[nodiscard]] static QString dirConfig_NoBackup(); // Private Documents/ConfigData
    [[nodiscard]] static QString dirTempImported();    // Private Documents/UserFileWaitingForImport
    [[nodiscard]] static QString dirPublicDocument();  // the user's documents folder
    [[nodiscard]] static QString dirHome();
    [[nodiscard]] static QString dirCache();
    [[nodiscard]] static QString dirLog(); // caches/userIssueLog: error reports
    // The application's temporary directory, "AppTemporaryFiles" inside the per-user directory of mode 0700.
    [[nodiscard]] static QString dirTemp();
    [[nodiscard]] static QString dirRestoreBackup(); // temp/RESTORE
    [[nodiscard]] static QString dirBackup();        // temp/BACKUP
    [[nodiscard]] static QString dirSharing() { return dirBackup(); }
    [[nodiscard]] static QString dirTempNotEncryptedFile(); // temp/TEMP_UNENCRYPTED
    [[nodiscard]] static QString dirTempForTest();          // temp/TEST
    [[nodiscard]] static QString dirTempContainer();        // temp/TEST/Private Documents
    // The iCloud container as last recorded by synchronisation; empty when none is known.
    [[nodiscard]] static QString diriCloudContainer();
    [[nodiscard]] static QString diriCloudKey(); // container/iCloudKeys; empty without a container
    // iCloudKeys/"<device>.plist": one device's key file in the container; empty without a container or for an
    // identifier without the UUID form.
    [[nodiscard]] static QString fileiCloudKeyForDeviceID(const QString& deviceId);
    // caches/imageCacheForResourceName, or the folder of one resource name inside it (not created); empty for a
    // name that is not a single plain file name.
    [[nodiscard]] static QString dirImageCacheWithResourceName(const QString& resourceName = QString());
    // Private Documents/"bookmark-<identifier>.data": the stored path of a folder the user chose; empty for an
    // identifier that is not a single plain file name.
    [[nodiscard]] static QString fileBookmarkWithIdentifier(const QString& identifier);
    [[nodiscard]] static QString dirAppSupport();
    [[nodiscard]] static QString dirLocalContainer(); // Private Documents/UserContext
    // UserContext/<store name>/contextKeys; empty for a name that is not a single plain file name.
    [[nodiscard]] static QString dirKeysForContextName(const QString& contextName);
    [[nodiscard]] static QString diriCloudInSimulator();
    [[nodiscard]] static QString dirLogWrongLoginAttemps(); // Private Documents/UserLog
    [[nodiscard]] static QString dirPreviewItem();          // caches/configCardPreview
    static void cleanPreview();
    [[nodiscard]] static QString dirDefaultSplashScreen(); // caches/defaultSplashScreen
    [[nodiscard]] static QString dirHTTPServerRoot() { return dirTemp(); }

    // "<device identifier>.plist", the name of a device's key file; empty unless the identifier has the UUID
    // form, so that no other text ever reaches a path.
    [[nodiscard]] static QString keyFileNameForDeviceID(const QString& deviceId);

    // ---- Directory operations ------------------------------------------------------------------------------
    // Creates the directory (mode 0700, with its parents) when nothing exists at the path. Answers the path, or
    // nothing when there is no path or the creation fails. Backups exclusion marks do not exist here.
    [[nodiscard]] static QString directoryWithCreationAtPath(const QString& path, bool noBackup);
    static void checkDirectoryExistence(const QString& path, bool createIfMissingWithNoBackup);

    // ---- Document types ------------------------------------------------------------------------------------
    enum FileType : int {
        FileTypeItemUnknown = 0,
        FileTypeItemInfo = 1,
        FileTypeItemIcon = 2,
        FileTypeFileDocument = 3,
        FileTypeFileDocument2 = 4,
        FileTypeDataKeys = 10,
        FileTypeThumbnailCardSpringBoard = 20,
        FileTypeThumbnailCardListMode = 21,
        FileTypeItemIconCache = 23,
        FileTypePreviewFileDocument = 24,
        FileTypePreviewFileDocument2 = 25,
        FileTypeImageThumbnail = 40,
        FileTypeImageFullScreen = 41,
        FileTypeImageMaxSize = 42,
        FileTypeVideoPreview = 50,
        FileTypeItemControllerCache = 51,
    };
    // The file name of a type inside an item's directory; empty for a type that owns no file.
    [[nodiscard]] static QString fileNameForFileType(int type);
    [[nodiscard]] static bool documentTypeIsCache(int type);
    [[nodiscard]] static QVector<int> possibleFileTypeForItem();
    [[nodiscard]] static QSizeF expectedSizeForDocType(int type);
    [[nodiscard]] static QSizeF expectedSizeMacForDocType(int type);
    [[nodiscard]] static QSizeF expectedSizeiPadForDocType(int type);
    [[nodiscard]] static QSizeF expectedSizeiPhoneForDocType(int type);

    // ---- Encryption rule -----------------------------------------------------------------------------------
    // "SettingEncryptionSizeLimit" (megabytes) in bytes, 6,291,456 when absent.
    [[nodiscard]] qint64 fileLimitValue() const;
    // Documents are always stored encrypted; the size limit and "NoAES256" only describe older clear items.
    [[nodiscard]] bool AES256EncryptionActiveForFileSize(qint64 size) const;

    // ---- Removal -------------------------------------------------------------------------------------------
    void removeFileWithErrorManagementAtPath(const QString& path);
    [[nodiscard]] bool isPathInIcloud(const QString& path) const;
    void removeFileLocallyWithErrorManagementAtPath(const QString& path);
    void removeFileIniCloudWithErrorManagementAtPath(const QString& path);
    // Removes every entry that is not hidden; true when the path does not exist or everything was removed.
    [[nodiscard]] static bool removeContentOfDirectoryAtPath(const QString& path);
    void cleanTempFolder();
    void cleanTemporaryNotEncryptedDirectory();
    // Move that replaces: clears the destination first, then renames the source onto it.
    static bool moveFileWithReplaceFromURL(const QString& source, const QString& destination);

    // ---- Old per-type layout (upgrades only) ---------------------------------------------------------------
    // The path a file of this item and type had before the "c_"/"i_" tree, below the store's directory (or its
    // cache directory for a cache type). Empty for a type without such a file or an identifier that is not a
    // UUID.
    [[nodiscard]] QString DEPRECATED_getPathForItem(const QString& itemId, int type, const QString& storeDirectory,
                                                    const QString& storeCacheDirectory,
                                                    bool withDirectoryCreationIfMissing) const;
    [[nodiscard]] static QString itemIDFromPath(const QString& path);

    // ---- Further operations --------------------------------------------------------------------------------
    // Nothing to do here: user defaults are written through at once.
    static void persistAppPreferences() {}
    [[nodiscard]] static QString automaticFileNameForImage(); // "IMG_<n>.jpg", counter "IMG_COUNT"
    [[nodiscard]] static QString automaticFileNameForVideo(); // "VID_<n>.mov", counter "VID_COUNT"
    [[nodiscard]] static QString mimeTypeForFileAtPath(const QString& path);
    // A path inside the temporary directory; empty for an absolute path or one that leaves the directory.
    [[nodiscard]] static QString temporaryPathFileWithPath(const QString& relativePath, bool withDirectoryCreation);
    // The text itself for index 0, "<index>_<text>" otherwise, from the given index upward, never the same
    // result twice in this process.
    [[nodiscard]] QString availableNameWithText(const QString& text, int index);
    // The name under which an item's document is exported: its stored file name; the title with that name's
    // extension when the name is one of the generic names of a scanned or taken picture ("scan.jpg", "image.jpg");
    // the title followed by ".png" (its card) when the item holds no document. A missing title reads "item".
    [[nodiscard]] static QString exportNameForItem(const QString& storedFileName, const QString& title);
    // The export name of the record's decrypted file name and title, never handed out twice in this process.
    [[nodiscard]] QString fileNameForItem(const ManagedObjectPtr& item);

    // ---- Database saves and record helpers -----------------------------------------------------------------
    // (implemented in EncFileManagementDatabase.cpp)

    // Saves the context's changes in one transaction on the main thread. Asked on another thread for a
    // main-queue context, it logs and queues the same save on the main queue and answers Queued at once (a
    // confinement context saves on its own thread). A failed save is logged and, while the
    // store's database file exists, reported with the context "save DB"; its changes stay pending.
    ManagedObjectContext::SaveResult saveDBInContext(const std::shared_ptr<ManagedObjectContext>& context);
    // The reporting of a failed save (see above).
    void manageDBErrorInContext(const std::shared_ptr<ManagedObjectContext>& context, const Error& error);

    // Attribute groups of CATEGORY, ITEM and FIELD_VALUE: "ENCRYPTED_ONLY", "NOT_ENCRYPTED_ONLY", or any other
    // selector ("ALL") for the clear, encrypted and other groups in that order.
    [[nodiscard]] static QStringList getCategoryField(const QString& selector);
    [[nodiscard]] static QStringList getItemField(const QString& selector);
    [[nodiscard]] static QStringList getFIELD_VALUE_Field(const QString& selector);

    // The UTF-8 bytes of the text encrypted with the data key of the device; the plain bytes without a device
    // reference (a null string); none for an empty text, an empty reference or a key that is not loaded.
    [[nodiscard]] std::optional<QByteArray> encryptString(const QString& text, const QString& deviceRef) const;
    // The text of the bytes decrypted with the data key of the device (as they are without a device reference);
    // none for empty bytes, an empty reference, a key that is not loaded, a failed decryption or bytes that are
    // not UTF-8.
    [[nodiscard]] std::optional<QString> decryptData(const QByteArray& data, const QString& deviceRef) const;

    // A new CATEGORY in the context with the model's values (encrypted ones as they are) and a new categoryId;
    // not saved. When the model names a device, the store key writer (installed by the store layer, which knows
    // whether the store is watched) adds that device's data key to the store's key files.
    using StoreKeyWriter = std::function<void(const std::shared_ptr<ContextObject>& store, const QString& deviceId)>;
    void setStoreKeyWriter(StoreKeyWriter writer);
    ManagedObjectPtr createCategoryIntoDBContext(const std::shared_ptr<ManagedObjectContext>& context,
                                                 const std::shared_ptr<ContextObject>& fileContext,
                                                 const ManagedObjectPtr& model);
    // The CATEGORY of the item's context whose categoryId is the item's CAT_NAME (the first), or nullptr.
    [[nodiscard]] ManagedObjectPtr getCatForItem(const ManagedObjectPtr& item) const;
    // The image at the expected size of the document type (itself when that size is 0 x 0 or already its size).
    [[nodiscard]] static QImage resizeImage(const QImage& image, int documentType);

    void promptEncryptionError() const;
    // Saves what the user has before the damaged database of the current iCloud store is thrown away: a backup of
    // every user store (under the emergency backup password) is moved into the documents folder, and only then are
    // that store's database and cache removed, so that the store is built again from its files. Tells the user the
    // outcome; nothing is removed when the backup or its move fails.
    void createEmergencyBackupForiCloudContext();
    [[nodiscard]] bool emergencyBackupInProgress() const;

    // One difference between two categories: the attribute, the imported record and the local one.
    struct CategoryDifference {
        QString fieldName;
        ManagedObjectPtr imported;
        ManagedObjectPtr local;
    };
    // Clear attributes that differ, and encrypted ones whose texts differ (each decrypted with its own device).
    [[nodiscard]] QList<CategoryDifference> compareCat(const ManagedObjectPtr& imported,
                                                       const ManagedObjectPtr& local) const;
    // Copies every attribute of the source to the target, then re-encrypts the encrypted ones for the target's
    // device.
    void updateCategory(const ManagedObjectPtr& target, const ManagedObjectPtr& source) const;
    // The "SUMMARY_ENGLISH" texts, each followed by a line break.
    [[nodiscard]] static QString summarizeConflict(const QVariantList& conflicts);
    // The item's first FIELD_VALUE with that name, or nullptr.
    [[nodiscard]] static ManagedObjectPtr searchFieldValueNamed(const QString& fieldName, const ManagedObjectPtr& item);

private:
    EncFileManagement() = default;
    mutable QMutex mutex_;
    QHash<QString, bool> nameGiven_;
    StoreKeyWriter storeKeyWriter_;
    bool emergencyBackupInProgress_ = false;
};
