/*
 * Turns the names of shipped files into paths inside one resource directory. Each lookup first
 * checks its name or subdirectory part by part, then joins it to resourceDirectory(), which
 * prefers the directory set explicitly over the searched one. The explicit directory is shared
 * state guarded by a mutex; the search result is kept for the run once the application object
 * exists. Lookups that find nothing return an empty string or list, not an error.
 */
#include "store/resources/BundleResources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex& directoryMutex() {
    static QMutex mutex;
    return mutex;
}

// Read or write it only while holding directoryMutex().
QString& explicitDirectory() {
    static QString directory;
    return directory;
}

QString searchedDirectory() {
    const QString fromEnvironment = qEnvironmentVariable("QUIVERN_RESOURCES");
    // Taken without testing that the directory exists, so a wrong value makes lookups find nothing
    // instead of falling back to the candidates below.
    if (!fromEnvironment.isEmpty()) {
        return QDir::cleanPath(fromEnvironment);
    }
    const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    for (const QString& candidate : {appDir + QStringLiteral("/resources"), appDir + QStringLiteral("/../resources"),
                                     appDir + QStringLiteral("/../share/quivern/resources")}) {
        if (QFileInfo(candidate).isDir()) {
            return QDir::cleanPath(candidate);
        }
    }
    // With no candidate present the first one is returned anyway, so callers still get a non-empty
    // path.
    return QDir::cleanPath(appDir + QStringLiteral("/resources"));
}

bool isSafeSubdirectory(const QString& subdirectory) {
    if (subdirectory.isEmpty()) {
        return true;
    }
    // split() keeps empty parts, so "/a", "a/" and "a//b" are refused along with "a/../b".
    const QStringList parts = subdirectory.split(u'/');
    for (const QString& part : parts) {
        if (!BundleResources::isSafeComponent(part)) {
            return false;
        }
    }
    return true;
}

} // namespace

QString BundleResources::resourceDirectory() {
    {
        // The lock covers only the explicit directory and is released before the search touches
        // the file system.
        QMutexLocker lock(&directoryMutex());
        if (!explicitDirectory().isEmpty()) {
            return explicitDirectory();
        }
    }
    // Until the application object exists the search starts from the current directory; caching
    // that result would fix the wrong place for the whole run.
    if (!QCoreApplication::instance()) {
        return searchedDirectory();
    }
    // Once the application exists, the search result does not change while the program runs.
    static const QString searched = searchedDirectory();
    return searched;
}

void BundleResources::setResourceDirectory(const QString& directory) {
    QMutexLocker lock(&directoryMutex());
    explicitDirectory() = directory.isEmpty() ? QString() : QDir::cleanPath(directory);
}

bool BundleResources::isSafeComponent(const QString& name) {
    // Only whole names are compared, so "a..b" is accepted.
    if (name.isEmpty() || name == u"." || name == u"..") {
        return false;
    }
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) {
            return false;
        }
    }
    return true;
}

QString BundleResources::pathForResource(const QString& fileName, const QString& subdirectory) {
    if (!isSafeComponent(fileName) || !isSafeSubdirectory(subdirectory)) {
        return QString();
    }
    QString path = resourceDirectory();
    if (!subdirectory.isEmpty()) {
        path += u'/' + subdirectory;
    }
    path += u'/' + fileName;
    // A directory of that name does not count as a match.
    return QFileInfo(path).isFile() ? path : QString();
}

QString BundleResources::pathForImageNamed(const QString& name) {
    if (!isSafeComponent(name)) {
        return QString();
    }
    const QFileInfo info(name);
    const QString suffix = info.suffix().toLower();
    // The order is the preference when several formats exist: png, then jpg, then jpeg.
    static const QStringList kImageSuffixes{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg")};
    if (kImageSuffixes.contains(suffix)) {
        const QString exact = pathForResource(name);
        if (!exact.isEmpty()) {
            return exact;
        }
    }
    // Only a known picture suffix is cut off. "Box.jpg" without such a file goes on to try
    // "Box.png", while "v1.2" keeps its dot and becomes "v1.2.png".
    const QString base = kImageSuffixes.contains(suffix) ? info.completeBaseName() : name;
    for (const QString& candidate : kImageSuffixes) {
        const QString path = pathForResource(base + u'.' + candidate);
        if (!path.isEmpty()) {
            return path;
        }
    }
    return QString();
}

QStringList BundleResources::filesInDirectory(const QString& subdirectory, const QStringList& nameFilters) {
    if (!isSafeSubdirectory(subdirectory)) {
        return {};
    }
    QDir dir(subdirectory.isEmpty() ? resourceDirectory() : resourceDirectory() + u'/' + subdirectory);
    // Returns bare names without the subdirectory, so pass it again to pathForResource(). A
    // directory that does not exist gives an empty list.
    return dir.entryList(nameFilters, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}
