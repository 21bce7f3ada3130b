/*
 * Looks a picture up by name in a process-wide hash, then in a PNG file, then asks the caller's
 * handler to draw it, and puts the result back into the levels that missed. The hash is touched
 * only under cacheMutex, while file access and drawing run without it, so a slow drawing does not
 * block other names and two threads may draw the same one.
 */
#include "store/files/FileCacheManager.h"

#include "store/files/EncFileManagement.h"

#include "platform/Log.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>

namespace {

QMutex cacheMutex;
QHash<QString, QImage>& memory() {
    static QHash<QString, QImage> images;
    return images;
}

void writePng(const QString& path, const QImage& image) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return;
    // QSaveFile replaces the old file only at commit, so a failed write leaves no half-written PNG
    // to be read later.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit())
        QV_WARN(QStringLiteral("A cached picture could not be written: %1").arg(QFileInfo(path).fileName()));
}

} // namespace

QImage FileCacheManager::imageForResourceName(const QString& resourceName, const Drawer& draw) {
    {
        QMutexLocker lock(&cacheMutex);
        const auto found = memory().constFind(resourceName);
        if (found != memory().constEnd())
            return *found;
    }
    const QString path = EncFileManagement::dirImageCacheWithResourceName(resourceName);
    QImage image;
    if (!path.isEmpty() && QFileInfo(path).isFile())
        image = QImage(path, "PNG");
    if (image.isNull()) {
        image = draw ? draw(resourceName) : QImage();
        if (image.isNull())
            return image;
        if (!path.isEmpty())
            writePng(path, image);
    }
    QMutexLocker lock(&cacheMutex);
    // Another thread may have drawn it meanwhile: every caller gets the same picture.
    return *memory().insert(resourceName, memory().value(resourceName, image));
}

void FileCacheManager::forgetMemoryCache() {
    QMutexLocker lock(&cacheMutex);
    memory().clear();
}

void FileCacheManager::resetCache() {
    forgetMemoryCache();
    (void)QDir(EncFileManagement::dirImageCacheWithResourceName()).removeRecursively();
}
