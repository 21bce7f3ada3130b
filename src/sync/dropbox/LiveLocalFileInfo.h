#pragma once

#include "sync/dropbox/QvFileInfo.h"

#include <sys/stat.h>
#include <utility>

// A local file by its path alone: every query asks the disk at the moment of the call (no link followed), so two
// reads may differ when the file changed in between. Nothing at the path: no date, size 0, not a folder.
class LiveLocalFileInfo : public QvFileInfo {
public:
    explicit LiveLocalFileInfo(QString path) : path_(std::move(path)) {}
    [[nodiscard]] static std::shared_ptr<LiveLocalFileInfo> initWithFilePath(const QString& path) {
        return std::make_shared<LiveLocalFileInfo>(path);
    }

    [[nodiscard]] QString path() const override { return path_; }
    [[nodiscard]] bool isDirectory() const override;
    [[nodiscard]] QDateTime lastModified() const override;
    [[nodiscard]] qint64 size() const override;
    // The size and the modification time from one look at the disk, so that they belong to one state of the file.
    [[nodiscard]] std::pair<qint64, QDateTime> sizeAndModified() const;
    // The size and the modification time a status call found, as `sizeAndModified` gives them.
    [[nodiscard]] static std::pair<qint64, QDateTime> sizeAndModifiedOf(const struct stat& st);

private:
    QString path_;
};
