#pragma once

#include <QDateTime>
#include <QString>

#include <memory>

// A file or folder that a synchronisation event is about: a local one or one of the cloud folder.
class QvFileInfo {
public:
    virtual ~QvFileInfo() = default;
    // An absolute local path, or a cloud path beginning with "/".
    [[nodiscard]] virtual QString path() const = 0;
    [[nodiscard]] virtual bool isDirectory() const = 0;
    // Invalid when there is no date.
    [[nodiscard]] virtual QDateTime lastModified() const = 0;
    [[nodiscard]] virtual qint64 size() const = 0;
};

using QvFileInfoPtr = std::shared_ptr<const QvFileInfo>;
