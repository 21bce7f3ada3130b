#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

// Operations on file locations (paths) of the safe: plain and coordinated reads and writes, encrypted files and
// pictures, and the locations of category and item files in a store's tree and cache tree.
//
// Every operation on a file of a watched store takes the coordination flag (the store's `synchronized`): with it
// the access goes through FileCoordinator, so every presenter of the location hears of it; without it the plain
// form runs. Completions are where callers hand a changed location over to synchronisation: they run only after
// the change was really made (a directory that already existed, a failed write or a removal that left something
// behind hands over nothing). Stored files are replaced atomically: the old content stays until the new content
// has been written in full.
namespace FileStructure {

using Completion = std::function<void()>;

// The largest property list read as a dictionary: far above what the store's own information and key files reach,
// far below what would exhaust the memory. Synchronisation takes no larger one from another device.
inline constexpr qint64 maxPropertyListBytes = 16 * 1024 * 1024;

// Image compression codes of stored pictures.
enum ImageCompression { CompressionPNG = 0, CompressionJPEGHigh = 1, CompressionJPEGLow = 3 };

// ---- Wrappers: the plain form without coordination, the coordinated form with it ---------------------------
[[nodiscard]] std::optional<QVariantMap> readDictCoordinated(const QString& path, bool coordinated);
[[nodiscard]] std::optional<QByteArray> readDataCoordinated(const QString& path, bool coordinated);
// The completion runs after a successful write.
bool writeDictToFile(const QString& path, const QVariantMap& dictionary, bool coordinated,
                     const Completion& completion);
bool writeData(const QString& path, const QByteArray& data, bool coordinated);
// Copies (copy) or moves this location to the target; never replaces what exists there. The completion runs after
// a successful copy or move.
bool moveFileToURL(const QString& path, const QString& target, bool copy, bool coordinated,
                   const Completion& completion);
// The completion runs when nothing is left at the location afterwards (removed now or missing already).
void removeFileCoordinated(const QString& path, bool coordinated, const Completion& completion);
// True, and the completion runs, only when this call created the directory.
bool createDirIfNecessaryCoordinated(const QString& path, bool coordinated, const Completion& completion);

// ---- Plain operations --------------------------------------------------------------------------------------
// Writes the dictionary atomically as an XML property list. Values the serialiser cannot represent abort the
// write (its message is shown); write failures are reported under the context "writeDictToFile".
bool writeDictToFile(const QString& path, const QVariantMap& dictionary);
[[nodiscard]] std::optional<QVariantMap> readDict(const QString& path);
[[nodiscard]] std::optional<QByteArray> readData(const QString& path);
// Atomic write; false (with `error`) when the new content could not be completed.
[[nodiscard]] bool writeDataAtomically(const QString& path, const QByteArray& data, QString* error = nullptr);
// Removes the file or the directory with its content.
bool removeFile(const QString& path);
// Creates the target's parent, then moves this location there; a move onto an existing target fails.
bool moveToURL(const QString& path, const QString& target);
// True only when this call created the directory (with its parents).
bool createDirIfNecessary(const QString& path);
// Removes every entry of the directory listing; false when this location is not a directory.
bool removeFileContent(const QString& path);
// Empties the directory when something exists here, else creates it.
bool clearDirIfNecessary(const QString& path);
// True when the directory holds exactly one entry and that entry is not empty.
[[nodiscard]] bool contain1File(const QString& path);

// ---- Coordinated operations --------------------------------------------------------------------------------
[[nodiscard]] std::optional<QVariantMap> coordonateReadDict(const QString& path);
[[nodiscard]] std::optional<QByteArray> coordonateReadData(const QString& path);
[[nodiscard]] std::optional<QStringList> coordinateContentOfDirectory(const QString& path);
// Our synchronised folders hold their files locally: true when something exists here and the read was granted.
[[nodiscard]] bool downloadAndWait(const QString& path);
bool coordonateWriteDict(const QString& path, const QVariantMap& dictionary, const Completion& completion);
bool coordonateWriteData(const QString& path, const QByteArray& data);
bool coordonateCreateDirIfNecessaryWithCompletion(const QString& path, const Completion& completion);
void coordonateRemoveFileWithCompletion(const QString& path, const Completion& completion);
bool coordonateMoveFileToURL(const QString& path, const QString& target, bool copy, const Completion& completion);

// ---- Encrypted files ---------------------------------------------------------------------------------------
// Encrypts the bytes with the data key of the device (no device: written as they are) and writes them. False,
// with nothing written, when the device's key is not loaded; a failed write is reported ("encryptAndWrite").
bool encryptAndWrite(const QString& path, QByteArray data, const QString& deviceId);
// Decrypts the bytes with the device's data key and writes the clear content ("decryptAndWrite").
bool decryptAndWrite(const QString& path, QByteArray data, const QString& deviceId);
// This location's content decrypted with the device's key; nothing when it cannot be read or decrypted.
[[nodiscard]] std::optional<QByteArray> unecryptedDataWithDeviceID(const QString& path, const QString& deviceId);
// Writes this location's clear content to a destination where nothing exists yet.
bool copyFileInClearAtURL(const QString& path, const QString& destination, const QString& deviceId);

// Imports a document (a file, or a package folder which is zipped first as PackageDocument does) into this
// location: with a device, encrypted and the source removed; without one, moved (never onto an existing file).
// The completion runs after a successful import. A package folder itself stays where it is.
bool moveAndEncryptFile(const QString& path, const QString& source, const QString& deviceId,
                        const Completion& completion);
bool coordonateMoveAndEncryptFile(const QString& path, const QString& source, const QString& deviceId,
                                  const Completion& completion);
bool coordonateMoveAndEncryptFile(const QString& path, const QString& source, const QString& deviceId, bool coordinated,
                                  const Completion& completion);
// Re-encrypts this file from one data key to another. Nothing is written when the file cannot be read or the old
// key does not decrypt it; the result says whether the file now holds the content under the new key.
bool reencryptFileWithOldKey(const QString& path, QByteArrayView oldKey, QByteArrayView newKey, bool coordinated);

// ---- Pictures ----------------------------------------------------------------------------------------------
// PNG (0), JPEG at 0.7 (1) or at 0.5 (3); empty for any other code or a null image.
[[nodiscard]] QByteArray fileRepresentationOfImage(const QImage& image, int compression);
// In clear, creating the parent directory; reports nothing.
bool saveImage(const QString& path, const QImage& image, int compression);
// False for a null image or an unknown code; otherwise encryptAndWrite() of the encoding.
bool saveImage(const QString& path, const QImage& image, int compression, const QString& deviceId);
bool coordinateSaveImage(const QString& path, const QImage& image, int compression, const QString& deviceId,
                         const Completion& completion);
bool saveImage(const QString& path, const QImage& image, int compression, const QString& deviceId, bool coordinated,
               const Completion& completion);
// The picture stored here, decrypted with the device's key; null when it cannot be read, decrypted or decoded.
[[nodiscard]] QImage imageEncryptedWithDeviceID(const QString& path, const QString& deviceId);
[[nodiscard]] QImage coordonateImageEncryptedWithDeviceID(const QString& path, const QString& deviceId);

// ---- Locations in a store ----------------------------------------------------------------------------------
// Identifiers name directories only when they have the UUID form (categories also the fixed identifiers of the
// built-in smart views); any other text gives no location.
// `root` is the store tree ("RootUserDocument") or its cache tree.
[[nodiscard]] QString URLForCategoryDir(const QString& categoryId, const QString& root);
[[nodiscard]] QString URLForItemParentDirectoryForItemID(const QString& itemId, const QString& categoryId,
                                                         const QString& root);
// The file of a type in an item's directory: the cache tree for cache types, the store tree otherwise; empty for a
// type without a file name.
[[nodiscard]] QString URLForItem(const QString& itemId, const QString& categoryId, int fileType,
                                 const QString& storeRoot, const QString& cacheRoot);
// "deprecated_<name>" beside this location.
[[nodiscard]] QString deprecateFileURL(const QString& path);
// "Snapshots" in the caches directory.
[[nodiscard]] QString URLForAutomaticSnapShot();

// The same for a store object (anything with contextRootDirectoryPath() and contextCacheRootDirectoryPath()).
template <class Store>
[[nodiscard]] QString URLForCategoryDir(const QString& categoryId, const Store& context, bool cacheOnly) {
    return URLForCategoryDir(categoryId,
                             cacheOnly ? context.contextCacheRootDirectoryPath() : context.contextRootDirectoryPath());
}
template <class Store> [[nodiscard]] QString URLForCategoryInfo(const QString& categoryId, const Store& context) {
    const QString directory = URLForCategoryDir(categoryId, context, false);
    return directory.isEmpty() ? QString() : directory + QStringLiteral("/category-info.plist");
}
template <class Store> [[nodiscard]] QString URLForCategoryIcon(const QString& categoryId, const Store& context) {
    const QString directory = URLForCategoryDir(categoryId, context, false);
    return directory.isEmpty() ? QString() : directory + QStringLiteral("/categoryIcon");
}
template <class Store>
[[nodiscard]] QString URLForItemParentDirectoryForItemID(const QString& itemId, const QString& categoryId,
                                                         const Store& context, bool cacheOnly) {
    return URLForItemParentDirectoryForItemID(
        itemId, categoryId, cacheOnly ? context.contextCacheRootDirectoryPath() : context.contextRootDirectoryPath());
}
template <class Store>
[[nodiscard]] QString URLForItem(const QString& itemId, const QString& categoryId, int fileType, const Store& context) {
    return URLForItem(itemId, categoryId, fileType, context.contextRootDirectoryPath(),
                      context.contextCacheRootDirectoryPath());
}

} // namespace FileStructure
