/*
 * Reads, writes, moves, encrypts and locates the files of a store. Plain functions work on a path
 * directly; their coordinated counterparts ask FileCoordinator for access and do the work on the
 * location it grants; wrappers with a `coordinated` flag pick one of the two. Encryption handles a
 * whole file in memory, except for the change of key, which streams. Data is written through
 * AtomicFile, and a completion runs only after a change was made or, for a removal, once nothing
 * is left at the path. Failures come back as false, an empty optional or a null picture.
 */
#include "store/files/FileStructure.h"

#include "platform/AtomicFile.h"
#include "platform/FileCoordinator.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/RegularFile.h"
#include "store/crypto/Crypto.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/Encryption.h"
#include "store/errors/ErrorManagement.h"
#include "store/files/EncFileManagement.h"
#include "store/files/FileInformation.h"
#include "store/files/FileOperations.h"
#include "store/files/PackageDocument.h"
#include "store/files/iOSMacImage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace FileStructure {

namespace {

// Far above what our own pictures reach, far below what would exhaust the memory.
constexpr qint64 maxPictureBytes = 64 * 1024 * 1024;

void report(const QString& message, const QString& path, const QString& context) {
    ErrorManagement::displayCriticalError(Error::fileError(EIO, message, path), context);
}

void reportCoordinationFailure(const QString& message, const QString& path, const QString& context) {
    report(QStringLiteral("The file access could not be coordinated: %1").arg(message), path, context);
}

void run(const Completion& completion) {
    if (completion)
        completion();
}

QString parentOf(const QString& path) {
    return QFileInfo(path).path();
}

// Runs the completion after a change that was made; gives whether it was.
bool handOver(bool changed, const Completion& completion) {
    // `changed` is the result of a call made in the argument list, so the change is finished
    // before the completion runs. Inside a coordinated writer that also means the completion runs
    // while access is still held.
    if (changed)
        run(completion);
    return changed;
}

// One coordinated write of the location: the writer's result, false when the coordination failed (reported with
// the context).
bool writeCoordinated(const QString& path, const QString& context, const std::function<bool(const QString&)>& write) {
    // `done` carries the writer's own result and stays false when the writer is never called. Only
    // a false `granted` is reported here; why a writer failed is not.
    bool done = false;
    QString error;
    const bool granted = FileCoordinator::sharedInstance().coordinateWriting(
        path,
        [&](const QString& location) {
            done = write(location);
            return done;
        },
        &error);
    if (!granted)
        reportCoordinationFailure(error, path, context);
    return done;
}

// A store's tree may come from another device: what is read there is a regular file, never what a link points
// to, and no larger than its kind needs. A missing file is no event; a refused one is logged.
std::optional<QByteArray> readBounded(const QString& path, qint64 maxBytes) {
    QString error;
    std::optional<QByteArray> data = RegularFile::read(path, maxBytes, &error);
    if (!data && FileOperations::exists(path))
        QV_WARN(error);
    return data;
}

std::optional<QByteArray> decryptedWithin(const QString& path, const QString& deviceId, qint64 maxBytes) {
    // The limit applies to the bytes on disk, before decryption. The data is decrypted in place,
    // and a missing file, a refused one and a failed decryption all give the same empty result.
    std::optional<QByteArray> data = readBounded(path, maxBytes);
    if (!data || !Crypto::decryptWithDeviceIDIfNecessary(*data, deviceId))
        return std::nullopt;
    return data;
}

} // namespace

// ---- Plain operations ------------------------------------------------------------------------------------------

std::optional<QVariantMap> readDict(const QString& path) {
    const std::optional<QByteArray> data = readBounded(path, maxPropertyListBytes);
    if (!data)
        return std::nullopt;
    QString error;
    const auto value = PropertyList::fromData(*data, &error);
    if (!value || value->typeId() != QMetaType::QVariantMap) {
        QV_WARN(QStringLiteral("%1 is not a readable dictionary: %2").arg(path, error));
        return std::nullopt;
    }
    return value->toMap();
}

std::optional<QByteArray> readData(const QString& path) {
    return readBounded(path, RegularFile::unlimited);
}

bool writeDataAtomically(const QString& path, const QByteArray& data, QString* error) {
    return AtomicFile::writeFile(path, data, error);
}

bool writeDictToFile(const QString& path, const QVariantMap& dictionary) {
    QString error;
    const auto xml = PropertyList::toXml(dictionary, &error);
    if (!xml) {
        ErrorManagement::displayCriticalErrorMessage(error);
        return false;
    }
    if (!writeDataAtomically(path, *xml, &error)) {
        report(error, path, QStringLiteral("writeDictToFile"));
        return false;
    }
    return true;
}

bool removeFile(const QString& path) {
    QString error;
    // False covers both a missing file and a failed removal. Callers that need to know that the
    // path is free test it again, as coordonateRemoveFileWithCompletion does.
    if (!FileOperations::exists(path))
        return false;
    if (FileOperations::remove(path, &error))
        return true;
    QV_WARN(QStringLiteral("RemoveFileError : %1").arg(error));
    return false;
}

bool createDirIfNecessary(const QString& path) {
    // True only when this call created the folder. Anything already at the path, even a file,
    // gives false without a report, so false is not by itself a failure.
    if (path.isEmpty() || FileOperations::exists(path))
        return false;
    if (!Paths::ensurePrivateDirectory(path)) {
        report(QStringLiteral("The folder %1 cannot be created.").arg(path), path,
               QStringLiteral("createDirIfNecessary"));
        return false;
    }
    return true;
}

bool moveToURL(const QString& path, const QString& target) {
    // The result is ignored: false may just mean that the parent is already there, and if it is
    // really missing the move fails and is reported.
    createDirIfNecessary(parentOf(target));
    QString error;
    if (!FileOperations::moveWithoutReplacing(path, target, &error)) {
        report(error, path, QStringLiteral("moveToURL"));
        return false;
    }
    return true;
}

bool removeFileContent(const QString& path) {
    if (!QFileInfo(path).isDir())
        return false;
    // Hidden entries are not listed and therefore stay. The final true says that the path is a
    // folder, not that it is now empty: entries that could not be removed are only logged.
    const auto entries = FileInformation::contentOfDirectory(path);
    for (const QString& entry : entries.value_or(QStringList()))
        removeFile(entry);
    return true;
}

bool clearDirIfNecessary(const QString& path) {
    return FileOperations::exists(path) ? removeFileContent(path) : createDirIfNecessary(path);
}

bool contain1File(const QString& path) {
    // Hidden entries count here: one 12-byte file gives true, the same file beside a hidden one
    // gives false, and so does a single empty file. A single folder is judged by the size of the
    // files it holds.
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    return entries.size() == 1 && FileInformation::sizeInBytes(entries.first().filePath()) > 0;
}

// ---- Coordinated operations ------------------------------------------------------------------------------------

namespace {

// A coordinated read of an existing location; nothing, without coordinating, when nothing exists there.
template <class T>
std::optional<T> readExisting(const QString& path, const char* failure,
                              const std::function<std::optional<T>(const QString&)>& read) {
    if (!FileOperations::exists(path))
        return std::nullopt;
    std::optional<T> result;
    QString error;
    // `read` works on the granted location, not on the path asked for. A failed coordination is
    // only logged, with the reason put into the %1 of `failure`.
    if (!FileCoordinator::sharedInstance().coordinateReading(
            path, [&](const QString& granted) { result = read(granted); }, &error))
        QV_WARN(QString::fromLatin1(failure).arg(error));
    return result;
}

} // namespace

std::optional<QVariantMap> coordonateReadDict(const QString& path) {
    return readExisting<QVariantMap>(path, "Dictionnary cannot be read : %1", readDict);
}

std::optional<QByteArray> coordonateReadData(const QString& path) {
    return readExisting<QByteArray>(path, "Data cannot be read : %1", readData);
}

std::optional<QStringList> coordinateContentOfDirectory(const QString& path) {
    if (!FileOperations::exists(path))
        return std::nullopt;
    std::optional<QStringList> result;
    // Two failures are kept apart: a folder that cannot be listed goes to silentCriticalError,
    // while a failed coordination goes to displayCriticalErrorMessage. Both give an empty result,
    // which differs from the empty list of an empty folder.
    const bool granted = FileCoordinator::sharedInstance().coordinateReading(path, [&](const QString& location) {
        result = FileInformation::listDirectory(location);
        if (!result)
            ErrorManagement::silentCriticalError(
                Error::fileError(ENOTDIR, QStringLiteral("The folder %1 cannot be listed.").arg(location), location),
                QStringLiteral("coordinateContentOfDirectory"));
    });
    if (!granted) {
        ErrorManagement::displayCriticalErrorMessage(
            QStringLiteral("You iCloud's device service is not working properly, please reboot your device"));
        return std::nullopt;
    }
    return result;
}

bool downloadAndWait(const QString& path) {
    if (!FileOperations::exists(path))
        return false;
    // Nothing is read: the accessor only records that access was granted, and that record is the
    // result.
    bool ran = false;
    QString error;
    if (!FileCoordinator::sharedInstance().coordinateReading(
            path, [&](const QString&) { ran = true; }, &error))
        QV_WARN(QStringLiteral("Error downloading : %1").arg(error));
    return ran;
}

bool coordonateWriteDict(const QString& path, const QVariantMap& dictionary, const Completion& completion) {
    return writeCoordinated(path, QStringLiteral("coordonateWriteDict"), [&](const QString& location) {
        return handOver(writeDictToFile(location, dictionary), completion);
    });
}

bool coordonateWriteData(const QString& path, const QByteArray& data) {
    return writeCoordinated(path, QStringLiteral("coordonateWriteData"),
                            [&](const QString& location) { return writeDataAtomically(location, data); });
}

bool coordonateCreateDirIfNecessaryWithCompletion(const QString& path, const Completion& completion) {
    // False also when the folder was already there, in which case the completion does not run.
    return writeCoordinated(path, QStringLiteral("coordonateCreateDirIfNecessary"), [&](const QString& location) {
        return handOver(createDirIfNecessary(location), completion);
    });
}

void coordonateRemoveFileWithCompletion(const QString& path, const Completion& completion) {
    QString error;
    // removeFile gives false for a path where nothing exists, so its result does not decide about
    // the completion. The existence test below does, after the coordination has ended, and a file
    // that was never there can therefore still lead to the completion.
    const bool granted = FileCoordinator::sharedInstance().coordinateDeleting(
        path, [](const QString& location) { return removeFile(location); }, &error);
    if (!granted) {
        reportCoordinationFailure(error, path, QStringLiteral("removeFileC"));
        return;
    }
    // Only a location where nothing is left is handed over as a deletion.
    if (!FileOperations::exists(path))
        run(completion);
}

bool coordonateMoveFileToURL(const QString& path, const QString& target, bool copy, const Completion& completion) {
    bool done = false;
    QString failure;
    QString error;
    // `failure` holds the reason of the copy or move, `error` that of the coordination. They are
    // reported separately, because access can be granted and the operation still fail.
    const auto access = [&](const QString& from, const QString& to) {
        done = handOver(copy ? FileOperations::copyWithoutReplacing(from, to, &failure)
                             : FileOperations::moveWithoutReplacing(from, to, &failure),
                        completion);
        return done;
    };
    const bool granted = copy ? FileCoordinator::sharedInstance().coordinateCopying(path, target, access, &error)
                              : FileCoordinator::sharedInstance().coordinateMoving(path, target, access, &error);
    if (!granted) {
        reportCoordinationFailure(error, path, QStringLiteral("coordonateMoveFileToURL"));
        return false;
    }
    // A target that already existed makes the copy or move fail without a report.
    if (!done && !FileOperations::exists(target))
        report(failure, path, QStringLiteral("coordonateMoveFileToURL"));
    return done;
}

// ---- Wrappers ----------------------------------------------------------------------------------------------------

std::optional<QVariantMap> readDictCoordinated(const QString& path, bool coordinated) {
    return coordinated ? coordonateReadDict(path) : readDict(path);
}

std::optional<QByteArray> readDataCoordinated(const QString& path, bool coordinated) {
    return coordinated ? coordonateReadData(path) : readData(path);
}

bool writeDictToFile(const QString& path, const QVariantMap& dictionary, bool coordinated,
                     const Completion& completion) {
    if (coordinated)
        return coordonateWriteDict(path, dictionary, completion);
    return handOver(writeDictToFile(path, dictionary), completion);
}

bool writeData(const QString& path, const QByteArray& data, bool coordinated) {
    if (coordinated)
        return coordonateWriteData(path, data);
    return writeDataAtomically(path, data);
}

bool moveFileToURL(const QString& path, const QString& target, bool copy, bool coordinated,
                   const Completion& completion) {
    if (coordinated)
        return coordonateMoveFileToURL(path, target, copy, completion);
    // The two routes differ: here a move creates the target's parent folder and an occupied target
    // is reported, while coordonateMoveFileToURL itself does neither.
    return handOver(copy ? FileInformation::copyItemToURL(path, target) : moveToURL(path, target), completion);
}

void removeFileCoordinated(const QString& path, bool coordinated, const Completion& completion) {
    if (coordinated) {
        coordonateRemoveFileWithCompletion(path, completion);
        return;
    }
    removeFile(path);
    if (!FileOperations::exists(path))
        run(completion);
}

bool createDirIfNecessaryCoordinated(const QString& path, bool coordinated, const Completion& completion) {
    if (coordinated)
        return coordonateCreateDirIfNecessaryWithCompletion(path, completion);
    return handOver(createDirIfNecessary(path), completion);
}

// ---- Encrypted files ---------------------------------------------------------------------------------------------

bool encryptAndWrite(const QString& path, QByteArray data, const QString& deviceId) {
    // `data` is this function's own copy and is encrypted in place; the caller's bytes are
    // unchanged unless it moved them in.
    if (!Crypto::encrypWithDeviceIDIfNecessary(data, deviceId))
        return false;
    QString error;
    if (!writeDataAtomically(path, data, &error)) {
        report(error, path, QStringLiteral("encryptAndWrite"));
        return false;
    }
    return true;
}

bool decryptAndWrite(const QString& path, QByteArray data, const QString& deviceId) {
    if (!Crypto::decryptWithDeviceIDIfNecessary(data, deviceId))
        return false;
    QString error;
    const bool written = writeDataAtomically(path, data, &error);
    // Wiped before the result is looked at, so the clear bytes are removed from this buffer after
    // a failed write as well.
    Encryption::wipeMemory(data);
    if (!written) {
        report(error, path, QStringLiteral("decryptAndWrite"));
        return false;
    }
    return true;
}

std::optional<QByteArray> unecryptedDataWithDeviceID(const QString& path, const QString& deviceId) {
    return decryptedWithin(path, deviceId, RegularFile::unlimited);
}

bool copyFileInClearAtURL(const QString& path, const QString& destination, const QString& deviceId) {
    if (FileOperations::exists(destination))
        return false;
    // Without a device id the file is copied as it is; with one it is decrypted in memory and
    // written out.
    if (!deviceId.isEmpty()) {
        const auto data = readData(path);
        return data && decryptAndWrite(destination, *data, deviceId);
    }
    QString error;
    if (!FileOperations::copyWithoutReplacing(path, destination, &error)) {
        report(error, path, QStringLiteral("copyFileInClear"));
        return false;
    }
    return true;
}

bool moveAndEncryptFile(const QString& path, const QString& source, const QString& deviceId,
                        const Completion& completion) {
    QString document = source;
    const bool package = QFileInfo(source).isDir();
    if (package) {
        // One archive beside the package folder; the folder itself stays where it is.
        document = source + QStringLiteral(".zip");
        QString error;
        if (!PackageDocument::zipDirectory(source, document, &error)) {
            report(error, source, QStringLiteral("moveAndEncryptFile"));
            return false;
        }
    }
    // Undoes only what this function made: a zipped package loses its archive again, whereas a
    // plain document belongs to the caller and stays.
    const auto fail = [&] {
        if (package)
            FileOperations::remove(document); // our own archive; the folder is still there
        return false;
    };
    if (!deviceId.isEmpty()) {
        const auto data = readData(document);
        if (!data) {
            report(QStringLiteral("%1 cannot be read.").arg(document), document, QStringLiteral("moveAndEncryptFile"));
            return fail();
        }
        // The encrypted file is written completely before the source is removed, so a failure up
        // to here leaves the source in place. For a package, the document removed next is the
        // archive, not the folder.
        if (!encryptAndWrite(path, *data, deviceId))
            return fail();
        // The encrypted file is already in place at this point; false then means that the clear
        // document may still be there too, and the completion is not run.
        if (!removeFile(document))
            return false;
    } else {
        QString error;
        if (!FileOperations::moveWithoutReplacing(document, path, &error)) {
            report(error, document, QStringLiteral("moveAndEncryptFile"));
            return fail();
        }
    }
    run(completion);
    return true;
}

bool coordonateMoveAndEncryptFile(const QString& path, const QString& source, const QString& deviceId,
                                  const Completion& completion) {
    // Only the destination is coordinated; `source` is read and removed without asking for access
    // to it.
    return writeCoordinated(path, QStringLiteral("coordonateMoveAndEncryptFile"), [&](const QString& location) {
        return moveAndEncryptFile(location, source, deviceId, completion);
    });
}

bool coordonateMoveAndEncryptFile(const QString& path, const QString& source, const QString& deviceId, bool coordinated,
                                  const Completion& completion) {
    return coordinated ? coordonateMoveAndEncryptFile(path, source, deviceId, completion)
                       : moveAndEncryptFile(path, source, deviceId, completion);
}

namespace {

// Lets unique_ptr free the OpenSSL context on each way out, the early returns of reencryptStream
// included.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Gives a ready AES-256-CBC context for one direction, or null. No iv is stored in the files that
// reencryptStream reads and writes, so both directions have to start from this same one.
CipherContext startCipher(QByteArrayView key, bool encrypt) {
    unsigned char formatted[Crypto::keySize] = {};
    Crypto::formatDataKey(key, formatted);
    const unsigned char iv[16] = {};
    CipherContext context(EVP_CIPHER_CTX_new());
    const bool started =
        context && EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, formatted, iv, encrypt ? 1 : 0) == 1;
    // The context has taken the key over by now, so this copy is wiped on success and failure
    // alike; OPENSSL_cleanse, unlike a plain memset, is not optimised away.
    OPENSSL_cleanse(formatted, sizeof formatted);
    return started ? std::move(context) : nullptr;
}

// Decrypts `path` with the old key and encrypts it with the new one chunk by chunk into a new file that replaces
// it only when complete: memory stays at a few chunks whatever the file's size.
bool reencryptStream(const QString& path, QByteArrayView oldKey, QByteArrayView newKey) {
    // As for every read of a tree that may come from outside: a regular file, never what a link points to.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // unique_ptr needs a pointer, so the descriptor is put in a heap int; the deleter closes it
    // and frees the int on each return.
    const std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* owned) {
        ::close(*owned);
        delete owned;
    });
    struct stat status {};
    // Tested on the open descriptor, so the file checked is the file read even if the path changes
    // meanwhile. An empty file is refused because padded CBC data holds at least one block of 16
    // bytes.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0)
        return false;
    const CipherContext decrypt = startCipher(oldKey, false);
    const CipherContext encrypt = startCipher(newKey, true);
    if (!decrypt || !encrypt)
        return false;
    AtomicFile target(path);
    if (!target.open())
        return false;
    constexpr int blockSize = 16;
    // A decrypting update may also give out a block kept from the call before, hence room for one
    // block more than it was fed. Encrypting that can again add a block, hence two. Smaller
    // buffers could be overrun, since EVP_CipherUpdate is not told their size.
    SecureBytes in(std::size_t(Crypto::chunkSize));
    SecureBytes plain(std::size_t(Crypto::chunkSize + blockSize));
    SecureBytes out(std::size_t(Crypto::chunkSize + 2 * blockSize));
    // One step from clear bytes to new ciphertext. `produced` may be less than plainLength, or 0,
    // because the cipher holds back an incomplete block until the next call.
    auto encryptAndWrite = [&](int plainLength) {
        int produced = 0;
        return EVP_CipherUpdate(encrypt.get(), out.data(), &produced, plain.data(), plainLength) == 1 &&
               target.write(QByteArrayView(reinterpret_cast<const char*>(out.data()), produced));
    };
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, in.data(), std::size_t(Crypto::chunkSize));
        // A read interrupted by a signal is simply tried again. Short reads need no special care,
        // as the contexts carry partial blocks over.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        int produced = 0;
        ok = EVP_CipherUpdate(decrypt.get(), plain.data(), &produced, in.data(), int(n)) == 1 &&
             encryptAndWrite(produced);
        if (!ok)
            break;
    }
    // Worked through for 85 clear bytes, stored as 96, when one read brings them all: the loop
    // decrypts 80 and holds the last block. The final call checks the 11 padding bytes and gives
    // 5, which the new cipher holds; its own final call pads them to 16. The result is 80 + 16 =
    // 96 bytes again.
    int produced = 0;
    // The padding check of the last block tells a wrong old key.
    ok = ok && EVP_CipherFinal_ex(decrypt.get(), plain.data(), &produced) == 1 && encryptAndWrite(produced);
    produced = 0;
    ok = ok && EVP_CipherFinal_ex(encrypt.get(), out.data(), &produced) == 1 &&
         target.write(QByteArrayView(reinterpret_cast<const char*>(out.data()), produced));
    // Cancelling drops the new file, and the original at `path` stays as it was, still under the
    // old key.
    if (!ok) {
        target.cancel();
        QV_WARN(QStringLiteral("%1 was not re-encrypted: the old key does not decrypt it").arg(path));
        return false;
    }
    return target.commit();
}

} // namespace

bool reencryptFileWithOldKey(const QString& path, QByteArrayView oldKey, QByteArrayView newKey, bool coordinated) {
    if (!coordinated)
        return reencryptStream(path, oldKey, newKey);
    // A missing file ends here, so no access is asked for and nothing is reported.
    if (!FileOperations::exists(path))
        return false;
    return writeCoordinated(path, QStringLiteral("reencryptFileWithOldKey"),
                            [&](const QString& location) { return reencryptStream(location, oldKey, newKey); });
}

// ---- Pictures ----------------------------------------------------------------------------------------------------

QByteArray fileRepresentationOfImage(const QImage& image, int compression) {
    switch (compression) {
    case CompressionPNG:
        return iOSMacImage::imagePNGRepresentation(image);
    case CompressionJPEGHigh:
        return iOSMacImage::imageJPGRepresentation(image, 0.7);
    case CompressionJPEGLow:
        return iOSMacImage::imageJPGRepresentation(image, 0.5);
    // An unknown compression gives empty bytes, which the saveImage functions take as a failure;
    // nothing is written.
    default:
        return QByteArray();
    }
}

bool saveImage(const QString& path, const QImage& image, int compression) {
    const QByteArray data = fileRepresentationOfImage(image, compression);
    if (data.isEmpty())
        return false;
    // This overload writes in clear and creates the parent folder; the one with a device id does
    // not create it.
    createDirIfNecessary(parentOf(path));
    return writeDataAtomically(path, data);
}

bool saveImage(const QString& path, const QImage& image, int compression, const QString& deviceId) {
    if (image.isNull())
        return false;
    QByteArray data = fileRepresentationOfImage(image, compression);
    if (data.isEmpty())
        return false;
    // Moving hands over the buffer itself, so the encryption works on it instead of on a second
    // copy, and no clear bytes are left in `data`.
    return encryptAndWrite(path, std::move(data), deviceId);
}

bool coordinateSaveImage(const QString& path, const QImage& image, int compression, const QString& deviceId,
                         const Completion& completion) {
    return writeCoordinated(path, QStringLiteral("coordonateSaveImage"), [&](const QString& location) {
        return handOver(saveImage(location, image, compression, deviceId), completion);
    });
}

bool saveImage(const QString& path, const QImage& image, int compression, const QString& deviceId, bool coordinated,
               const Completion& completion) {
    if (coordinated)
        return coordinateSaveImage(path, image, compression, deviceId, completion);
    return handOver(saveImage(path, image, compression, deviceId), completion);
}

QImage imageEncryptedWithDeviceID(const QString& path, const QString& deviceId) {
    // The limit is 64 * 1024 * 1024 = 67108864 bytes of the stored file; a larger one gives a null
    // picture.
    const auto data = decryptedWithin(path, deviceId, maxPictureBytes);
    if (!data || data->isEmpty())
        return QImage();
    return iOSMacImage::imageRetinaDisplayWithData(*data);
}

QImage coordonateImageEncryptedWithDeviceID(const QString& path, const QString& deviceId) {
    QImage image;
    QString error;
    // Unlike readExisting, there is no test for a missing file first, and a failed coordination is
    // reported instead of logged.
    if (!FileCoordinator::sharedInstance().coordinateReading(
            path, [&](const QString& location) { image = imageEncryptedWithDeviceID(location, deviceId); }, &error))
        reportCoordinationFailure(error, path, QStringLiteral("coordonateImageEncryptedWithDeviceID"));
    return image;
}

// ---- Locations ---------------------------------------------------------------------------------------------------

QString URLForCategoryDir(const QString& categoryId, const QString& root) {
    // An identifier that fails its check gives an empty path instead of becoming part of one. The
    // functions below test for that empty result, so one bad part empties the whole location.
    if (root.isEmpty() || !CryptoHelper::isCategoryIdentifier(categoryId))
        return QString();
    return root + QStringLiteral("/c_") + categoryId;
}

QString URLForItemParentDirectoryForItemID(const QString& itemId, const QString& categoryId, const QString& root) {
    const QString category = URLForCategoryDir(categoryId, root);
    if (category.isEmpty() || !CryptoHelper::isUUIDString(itemId))
        return QString();
    return category + QStringLiteral("/i_") + itemId;
}

QString URLForItem(const QString& itemId, const QString& categoryId, int fileType, const QString& storeRoot,
                   const QString& cacheRoot) {
    const QString fileName = EncFileManagement::fileNameForFileType(fileType);
    if (fileName.isEmpty())
        return QString();
    // Cache types use the same tree under the other root. For category X, item Y and root /r the
    // result is /r/c_X/i_Y/ followed by the file name.
    const QString directory = URLForItemParentDirectoryForItemID(
        itemId, categoryId, EncFileManagement::documentTypeIsCache(fileType) ? cacheRoot : storeRoot);
    return directory.isEmpty() ? QString() : directory + QLatin1Char('/') + fileName;
}

QString deprecateFileURL(const QString& path) {
    const QFileInfo info(path);
    // Only the name is worked out, nothing is renamed: /a/b.txt gives /a/deprecated_b.txt.
    return info.dir().filePath(QStringLiteral("deprecated_") + info.fileName());
}

QString URLForAutomaticSnapShot() {
    return EncFileManagement::dirCache() + QStringLiteral("/Snapshots");
}

} // namespace FileStructure
