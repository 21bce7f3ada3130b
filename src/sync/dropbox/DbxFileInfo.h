#pragma once

#include "sync/cloud/CloudEntryInfo.h"
#include "sync/dropbox/QvFileInfo.h"

class CloudFileSystem;

// An entry of the cloud folder as the client described it when the record was made (not refreshed). Its path is
// given in the letter case of the store's tree.
class DbxFileInfo : public QvFileInfo {
public:
    explicit DbxFileInfo(CloudEntryInfo entry) : entry_(std::move(entry)) {}
    // Asks the client for the entry; nothing (and a log line) when it has none.
    [[nodiscard]] static std::shared_ptr<DbxFileInfo> make(CloudFileSystem& fileSystem, const QString& path);

    [[nodiscard]] QString path() const override;
    [[nodiscard]] bool isDirectory() const override { return entry_.isFolder; }
    [[nodiscard]] QDateTime lastModified() const override { return entry_.modified; }
    [[nodiscard]] qint64 size() const override { return entry_.size; }

    // Gives a path of the store's tree in any letter case the tree's own: "RootUserDocument", "contextKeys",
    // "synchInfo", "categoryIcon", the identifiers after "c_" and "i_" and key-file names in upper case.
    [[nodiscard]] static QString formatPath(const QString& path);

private:
    CloudEntryInfo entry_;
};
