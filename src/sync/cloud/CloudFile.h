#pragma once

#include "sync/cloud/CloudEntryInfo.h"
#include "sync/cloud/CloudError.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class CloudFileSystem;
class QFile;

// One open file of the cloud folder; at most one per path at a time. Closed when destroyed.
class CloudFile {
public:
    ~CloudFile();
    CloudFile(const CloudFile&) = delete;
    CloudFile& operator=(const CloudFile&) = delete;

    [[nodiscard]] QString path() const { return cloudPath_; }
    // Whether the file was there as it was opened (a file created by `createFile` may not have been).
    [[nodiscard]] bool existed() const { return existed_; }
    // The file for reading, opened without following a link; nothing when it is missing, not a regular file or
    // larger than `limit` bytes (its size is checked before anything is read). `entry`, when given, receives the
    // state of the file that was opened, so that what is recorded of it is what is read.
    [[nodiscard]] std::unique_ptr<QFile> openForReading(qint64 limit, CloudError* error = nullptr,
                                                        CloudEntryInfo* entry = nullptr) const;
    // The whole content of a file of at most `limit` bytes.
    [[nodiscard]] std::optional<QByteArray> readContent(qint64 limit, CloudError* error = nullptr) const;
    // The local file's content becomes this file's: written beside it under a hidden name, flushed to disk, given
    // the local file's modification time (whole seconds) and renamed over it. The local file stays as it is.
    // `entry`, when given, receives the state of the file as written, found in the folder it was renamed in.
    [[nodiscard]] bool writeFromLocalFile(const QString& localPath, CloudError* error = nullptr,
                                          CloudEntryInfo* entry = nullptr);
    [[nodiscard]] std::optional<CloudEntryInfo> info(CloudError* error = nullptr) const;
    void close();

private:
    friend class CloudFileSystem;
    CloudFile(std::weak_ptr<CloudFileSystem> fileSystem, QString cloudPath, QString absolute, QString key, bool existed,
              QString firstMissing);
    // The file for the steps that follow the opening: its resolved location taken in one lookup refusing links
    // (`flags` as for open(2)), else its path resolved anew. -1 with the error set when neither finds a usable entry.
    [[nodiscard]] int openAgain(int flags, CloudError* error) const;

    std::weak_ptr<CloudFileSystem> fileSystem_;
    QString cloudPath_;
    // Where the path was resolved to as the file was opened.
    QString absolute_;
    // The first part of the path that was missing as it was opened (the path itself when none, or only the file, was).
    QString firstMissing_;
    QString key_;
    bool existed_;
    bool open_ = true;
};
