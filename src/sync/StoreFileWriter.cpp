#include "sync/StoreFileWriter.h"

#include "platform/FileCoordinator.h"
#include "platform/Log.h"
#include "store/files/FileStructure.h"
#include "store/stores/ContextObject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

namespace {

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

} // namespace

bool StoreFileWriter::writeFile(const ContextObject& store, const QString& path, const QByteArray& data,
                                const QDateTime& modified, QString* error) {
    return coordinated(store, path, [&](const QString& location) {
        if (!QDir().mkpath(QFileInfo(location).path())) {
            if (error)
                *error = QStringLiteral("Cannot create the folder of %1").arg(location);
            return false;
        }
        if (!FileStructure::writeDataAtomically(location, data, error))
            return false;
        QFile file(location);
        if (modified.isValid() &&
            (!file.open(QIODevice::ReadWrite) || !file.setFileTime(modified, QFileDevice::FileModificationTime))) {
            if (error)
                *error = file.errorString();
            return false;
        }
        return true;
    });
}

bool StoreFileWriter::makeFolder(const ContextObject& store, const QString& path) {
    return coordinated(store, path, [](const QString& location) { return QDir().mkpath(location); });
}

bool StoreFileWriter::remove(const ContextObject& store, const QString& path) {
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
        return true;
    if (!store.synchronized())
        return FileStructure::removeFile(path);
    bool removed = false;
    (void)FileCoordinator::sharedInstance().coordinateDeleting(path, [&](const QString& location) {
        removed = FileStructure::removeFile(location);
        return removed;
    });
    return removed;
}

QString StoreFileWriter::keepConflictCopy(const ContextObject& store, const QByteArray& data,
                                          const QString& relativePath) {
    if (store.contextInfoDirectoryPath().isEmpty())
        return {};
    const QString target = store.contextInfoDirectoryPath() + QStringLiteral("/Conflicts/") +
                           QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) +
                           relativePath;
    if (!QDir().mkpath(QFileInfo(target).path()) || !FileStructure::writeDataAtomically(target, data)) {
        QV_WARN(QStringLiteral("The conflicting copy of %1 could not be kept").arg(relativePath));
        return {};
    }
    QV_LOG(QStringLiteral("Conflicting version of %1 kept at %2").arg(relativePath, target));
    return target;
}
