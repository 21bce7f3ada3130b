#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>

class ContextObject;
class QIODevice;
class WriteBatch;

// Changes synchronisation makes in a store's folder, coordinated when the store is watched so that its presenter
// turns them into records. A written file takes the cloud's modification time in the same step, so that the two
// copies compare equal afterwards. Given a batch, a written file does not wait for the disk: it is noted in the batch,
// whose flush makes it last.
class StoreFileWriter {
public:
    [[nodiscard]] static bool writeFile(const ContextObject& store, const QString& path, const QByteArray& data,
                                        const QDateTime& modified, QString* error = nullptr,
                                        WriteBatch* batch = nullptr);
    // As writeFile, with the content read from `source` piece by piece; more than `limit` bytes are refused and the
    // file stays as it was.
    [[nodiscard]] static bool copyFile(const ContextObject& store, const QString& path, QIODevice& source, qint64 limit,
                                       const QDateTime& modified, QString* error = nullptr,
                                       WriteBatch* batch = nullptr);
    [[nodiscard]] static bool makeFolder(const ContextObject& store, const QString& path);
    // Removes the file or the folder with its content; true when nothing is left.
    [[nodiscard]] static bool remove(const ContextObject& store, const QString& path);
    // Whose version a conflict copy keeps: this computer's, or one that came from the cloud folder.
    enum class Origin { Here, Cloud };
    // Keeps a version that lost a conflict in the store's conflict area (outside the synchronised tree, readable by
    // the user alone), under the time of the copy with its origin and under its store-relative path, then tells the
    // application (ConflictCopies::ConflictCopyKept); the copy's location, or empty when it could not be made.
    [[nodiscard]] static QString keepConflictCopy(const ContextObject& store, const QByteArray& data,
                                                  const QString& relativePath, Origin origin);
    [[nodiscard]] static QString keepConflictCopy(const ContextObject& store, QIODevice& source, qint64 limit,
                                                  const QString& relativePath, Origin origin);
    // A peer's bytes (`incoming`, at its start) are about to replace the local file `path`: when they cannot be that
    // item's document, this computer's version is kept as a conflict copy first. False when it had to be kept and
    // could not be: the file must then stay as it is.
    [[nodiscard]] static bool keepDocumentBeforeUnreadableReplacement(const ContextObject& store, const QString& path,
                                                                      const QString& relativePath, QIODevice& incoming);
};
