/*
 * Turns a property list dictionary of device entries into a key table and writes such dictionaries
 * back to disk. Reading hands each value to the caller's reader function and then judges from the
 * results whether the master key fits the file; damaged entries travel along in the result so that
 * a caller can put them back on a rewrite. Writing keeps a temporary copy of the old file while
 * the content is replaced. A caller that reads, changes and writes must hold lock() over the whole
 * sequence, since write() takes it only for its own part.
 */
#include "store/crypto/KeysFile.h"

#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "store/crypto/CryptoHelper.h"
#include "store/errors/EncryptionError.h"
#include "store/files/EncFileManagement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace {
// Guards contentWriter only; the files themselves are guarded by lock().
QMutex writerMutex;
KeysFile::ContentWriter contentWriter;

bool writeAtomically(const QString& path, const QByteArray& content, QString* error) {
    return AtomicFile::writeFile(path, content, error, AtomicFile::Access::OwnerOnly);
}

// QFileInfo::exists() follows links and is false for a dangling one, so the link test is needed to
// find such a leftover too.
bool exists(const QString& path) {
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}
} // namespace

// Recursive because write() takes it again while a caller may already hold it for its
// read-modify-write.
QRecursiveMutex& KeysFile::lock() {
    static QRecursiveMutex mutex;
    return mutex;
}

void KeysFile::setContentWriterForTesting(ContentWriter writer) {
    QMutexLocker locker(&writerMutex);
    contentWriter = std::move(writer);
}

// An empty dictionary and a missing file both give an empty map; only the flag tells them apart.
QVariantMap KeysFile::readRaw(const QString& path, bool* isDictionary) {
    if (isDictionary)
        *isDictionary = false;
    if (!QFileInfo(path).isFile())
        return {};
    const std::optional<QVariant> content = PropertyList::readFile(path);
    if (!content || content->typeId() != QMetaType::QVariantMap)
        return {};
    if (isDictionary)
        *isDictionary = true;
    return content->toMap();
}

std::optional<KeysFile::Content> KeysFile::read(const QString& path, const EntryReader& reader) {
    const QVariantMap raw = readRaw(path);
    Content content;
    bool thisDeviceDamaged = false;
    const QString thisDevice = raw.isEmpty() ? QString() : CryptoHelper::getDeviceID();
    for (auto it = raw.constBegin(); it != raw.constEnd(); ++it) {
        Entry entry = reader(it.value());
        if (entry.kind == Entry::Key) {
            content.keys.insert_or_assign(it.key(), std::move(entry.key));
        } else if (entry.kind == Entry::Damaged) {
            content.unreadable.insert(it.key(), it.value());
            if (it.key() == thisDevice)
                thisDeviceDamaged = true;
        }
    }
    // With one readable key and two damaged entries of other devices the read succeeds; with one
    // damaged entry and no readable key it fails. Skipped entries count on neither side, so a file
    // holding only those reads as empty.
    if (thisDeviceDamaged || (content.keys.empty() && !content.unreadable.isEmpty()))
        return std::nullopt;
    for (auto it = content.unreadable.constBegin(); it != content.unreadable.constEnd(); ++it)
        QV_WARN(QStringLiteral("The key of device %1 in %2 cannot be read and is skipped").arg(it.key(), path));
    return content;
}

bool KeysFile::checkSaveArguments(bool hasMasterKey, bool hasKeys, Error* error) {
    if (hasMasterKey && hasKeys)
        return true;
    // The master key is judged first, so when both are missing the caller gets code 6.
    if (error)
        *error = hasMasterKey ? EncryptionError::errorDataKeyCannotSaveEmptyDataKey()
                              : EncryptionError::errorDataKeyUserNotAuthenticated();
    return false;
}

bool KeysFile::write(const QString& path, const QVariantMap& entries, Error* error) {
    QMutexLocker locker(&lock());
    const QString temporary = path + QStringLiteral("~temp");
    // QFile::copy() does not overwrite, so a leftover of an earlier write would make the copy
    // below fail.
    if (exists(temporary))
        (void)QFile::remove(temporary);
    const bool hadFile = QFileInfo(path).isFile();
    if (hadFile) {
        // A copy, not a move: until the new content is complete the keys stay where every reader looks.
        QFile previous(path);
        if (!previous.copy(temporary)) {
            if (error)
                *error = Error::fileError(
                    previous.error(),
                    QStringLiteral("%1 could not be copied to %2: %3").arg(path, temporary, previous.errorString()),
                    path);
            return false;
        }
    }
    EncFileManagement::checkDirectoryExistence(QFileInfo(path).absolutePath(), false);

    QString reason;
    const std::optional<QByteArray> xml = PropertyList::toXml(entries, &reason);
    bool written = false;
    if (xml) {
        ContentWriter writer;
        {
            // The writer is copied under its mutex and called after the release, so a slow writer,
            // or one that replaces itself, does not block on this mutex.
            QMutexLocker writerLock(&writerMutex);
            writer = contentWriter;
        }
        written = writer ? writer(path, *xml, &reason) : writeAtomically(path, *xml, &reason);
    }
    if (!written) {
        QV_WARN(QStringLiteral("Keys file not written at %1: %2").arg(path, reason));
        // Code 8 holds while the old file is still at the path or the rename brings its copy back.
        // Otherwise the failure becomes code 9, also when there was no file before.
        Error failure = EncryptionError::errorSavingDataKey(path);
        if (hadFile && !QFileInfo(path).isFile() && !QFile::rename(temporary, path))
            failure = EncryptionError::errorSavingDataKeyFatal();
        else if (!hadFile)
            failure = EncryptionError::errorSavingDataKeyFatal();
        if (exists(temporary))
            (void)QFile::remove(temporary);
        if (error)
            *error = failure;
        return false;
    }
    if (exists(temporary))
        (void)QFile::remove(temporary);
    CryptoHelper::activateHardwareProtectionForFileAtPath(path);
    return true;
}
