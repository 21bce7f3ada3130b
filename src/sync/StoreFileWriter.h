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
    // Keeps a version that lost a conflict in the store's conflict area (outside the synchronised tree), under
    // the time of the copy and its store-relative path; the copy's location, or empty when it could not be made.
    [[nodiscard]] static QString keepConflictCopy(const ContextObject& store, const QByteArray& data,
                                                  const QString& relativePath);
    [[nodiscard]] static QString keepConflictCopy(const ContextObject& store, QIODevice& source, qint64 limit,
                                                  const QString& relativePath);
};
