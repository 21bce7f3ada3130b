#pragma once

#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// Files that synchronisation wrote without waiting for the disk, made durable together. Waiting for the disk after
// every one of thousands of small files made a transfer crawl; instead the writes of one batch are noted here and
// one flush makes them last. Whatever records a written file as agreed on (the journal) flushes first, so that a
// crash can leave a file that is not yet durable, never one that the journal takes for synchronised.
class WriteBatch {
public:
    // Makes everything written in the given folders durable; false (with the reason) when that cannot be promised.
    using Flush = std::function<bool(const QStringList& folders, QString* error)>;

    WriteBatch();

    // Notes a file written (or renamed into place) without a sync to disk.
    void noteWritten(const QString& filePath);
    [[nodiscard]] bool hasPending() const;
    // Makes the noted writes durable; true at once when there are none. On failure they stay noted for the next try.
    [[nodiscard]] bool flush(QString* error = nullptr);
    // Tests put their own flush in place of the file system's.
    void setFlush(Flush flush);

    // The default flush: each file system holding one of the folders is synced once as a whole (a folder gone since
    // has nothing left to sync).
    [[nodiscard]] static bool syncFileSystems(const QStringList& folders, QString* error);

private:
    mutable QMutex mutex_;
    QSet<QString> folders_;
    Flush flush_;
};
