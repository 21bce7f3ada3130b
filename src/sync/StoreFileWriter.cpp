/*
 * Puts files that synchronisation brings in into a store's folder, removes them there, and keeps
 * the versions that lose a conflict. Writes and deletions in a synchronised store pass through the
 * file coordinator, those in other stores go straight to the path. Contents are streamed through
 * one bounded copy into an atomic file, so a copy that fails midway leaves the old file in place.
 * Conflict copies use the same copy routine but skip coordination, as they lie outside the
 * synchronised tree. A caller about to replace a document asks
 * keepDocumentBeforeUnreadableReplacement() first, and writes only if it answers true.
 */
#include "sync/StoreFileWriter.h"

#include "platform/AtomicFile.h"
#include "platform/FileCoordinator.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "store/files/FileStructure.h"
#include "store/stores/ContextObject.h"
#include "sync/ConflictCopies.h"
#include "sync/StoreLayout.h"
#include "sync/WriteBatch.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <sys/stat.h>

namespace {

// The work must use the location it is handed, which the coordinator supplies and which need not
// equal `path`. Success takes both the coordinator's grant and the work's own result.
bool coordinated(const ContextObject& store, const QString& path, const std::function<bool(const QString&)>& work) {
    if (!store.synchronized())
        return work(path);
    bool done = false;
    const bool granted = FileCoordinator::sharedInstance().coordinateWriting(path, [&](const QString& location) {
        done = work(location);
        return done;
    });
    return granted && done;
}

// Copies at most `limit` bytes of the source into the file, replacing it as a whole; more than that is refused.
// With a batch the file is not synced here but noted for the batch's flush.
bool copyInto(QIODevice& source, const QString& location, qint64 limit, QString* error, WriteBatch* batch = nullptr,
              const QDateTime& modified = {}, AtomicFile::Access access = AtomicFile::Access::Default) {
    AtomicFile target(location, access);
    // Without a batch the commit itself syncs the file to disk.
    target.setSyncToDisk(batch == nullptr);
    if (modified.isValid())
        target.setModificationTime(modified.toSecsSinceEpoch());
    if (!target.open()) {
        if (error)
            *error = target.errorString();
        return false;
    }
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 count = source.read(buffer.data(), buffer.size());
        // The count is added and tested before the piece is written. With a limit of 5 and a
        // source of 6 bytes, the first read makes the total 6 and the copy ends uncommitted;
        // exactly 5 bytes pass. A read error is tested first, so that -1 is not added to the
        // total.
        if (count < 0 || (total += count) > limit) {
            if (error)
                *error =
                    count < 0 ? source.errorString() : QStringLiteral("more than the %1 bytes accepted").arg(limit);
            return false;
        }
        if (count == 0)
            break;
        if (!target.write(QByteArrayView(buffer.constData(), count))) {
            if (error)
                *error = target.errorString();
            return false;
        }
    }
    if (target.commit()) {
        // Noted only after the commit, when the file stands under its final name for the flush to
        // find.
        if (batch)
            batch->noteWritten(location);
        return true;
    }
    if (error)
        *error = target.errorString();
    return false;
}

} // namespace

bool StoreFileWriter::writeFile(const ContextObject& store, const QString& path, const QByteArray& data,
                                const QDateTime& modified, QString* error, WriteBatch* batch) {
    QBuffer source;
    source.setData(data);
    return source.open(QIODevice::ReadOnly) && copyFile(store, path, source, data.size(), modified, error, batch);
}

bool StoreFileWriter::copyFile(const ContextObject& store, const QString& path, QIODevice& source, qint64 limit,
                               const QDateTime& modified, QString* error, WriteBatch* batch) {
    return coordinated(store, path, [&](const QString& location) {
        // The folder is made only when it is not there yet (nearly always it is).
        const QString folder = QFileInfo(location).path();
        struct stat st {};
        // lstat does not follow links, so a link in the folder's place does not count as a folder
        // here and is left to mkpath.
        const bool there = ::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode);
        if (!there && !QDir().mkpath(folder)) {
            if (error)
                *error = QStringLiteral("Cannot create the folder of %1").arg(location);
            return false;
        }
        return copyInto(source, location, limit, error, batch, modified);
    });
}

bool StoreFileWriter::makeFolder(const ContextObject& store, const QString& path) {
    return coordinated(store, path, [](const QString& location) { return QDir().mkpath(location); });
}

bool StoreFileWriter::remove(const ContextObject& store, const QString& path) {
    // exists() follows links and is false for one whose target is gone; the second test makes sure
    // such a link is still removed.
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
        return true;
    if (!store.synchronized())
        return FileStructure::removeFile(path);
    // Stays false if the coordinator does not run the block, so its own answer can be ignored.
    bool removed = false;
    (void)FileCoordinator::sharedInstance().coordinateDeleting(path, [&](const QString& location) {
        removed = FileStructure::removeFile(location);
        return removed;
    });
    return removed;
}

QString StoreFileWriter::keepConflictCopy(const ContextObject& store, const QByteArray& data,
                                          const QString& relativePath, Origin origin) {
    QBuffer source;
    source.setData(data);
    return source.open(QIODevice::ReadOnly) ? keepConflictCopy(store, source, data.size(), relativePath, origin)
                                            : QString();
}

QString StoreFileWriter::keepConflictCopy(const ContextObject& store, QIODevice& source, qint64 limit,
                                          const QString& relativePath, Origin origin) {
    const QString area = ConflictCopies::directoryOf(store);
    if (area.isEmpty())
        return {};
    // The relative path is appended without a separator, so the slash has to come with one of the
    // two parts.
    const QString target = area + QLatin1Char('/') + ConflictCopies::keepingName(origin == Origin::Here) + relativePath;
    QString why;
    if (!Paths::ensurePrivateDirectory(QFileInfo(target).path()) ||
        !copyInto(source, target, limit, &why, nullptr, {}, AtomicFile::Access::OwnerOnly)) {
        QV_WARN(QStringLiteral("The conflicting copy of %1 could not be kept: %2").arg(relativePath, why));
        return {};
    }
    QV_LOG(QStringLiteral("Conflicting version of %1 kept at %2").arg(relativePath, target));
    // Announced only once the copy is complete, so that whoever reacts finds it in the area.
    ConflictCopies::announce(store.name());
    return target;
}

bool StoreFileWriter::keepDocumentBeforeUnreadableReplacement(const ContextObject& store, const QString& path,
                                                              const QString& relativePath, QIODevice& incoming) {
    // Nothing needs keeping for other kinds of file, for a document not here yet, or when the
    // incoming bytes may belong to the item. The content is judged last because that reads
    // `incoming`, which must be at its start and is put back there for the copy that follows.
    if (!StoreLayout::isEncryptedDocument(path) || !QFileInfo(path).isFile() ||
        StoreLayout::mayBeItemDocument(QFileInfo(path).path() + QStringLiteral("/item-info.plist"), incoming))
        return true;
    QV_WARN(QStringLiteral("%1 from the cloud folder cannot be the item's document: this computer's version is kept")
                .arg(relativePath));
    QFile mine(path);
    return mine.open(QIODevice::ReadOnly) &&
           !keepConflictCopy(store, mine, mine.size(), relativePath, Origin::Here).isEmpty();
}
