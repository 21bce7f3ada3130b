/*
 * Works out each location by asking home() first: with a home the path lies under it, otherwise
 * QStandardPaths or, for temporary files, XDG_RUNTIME_DIR decides. Nothing is cached, so setHome()
 * affects the calls that come after it. tempDirectory() also creates its directory, while the
 * other locations are returned as plain paths.
 */
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QMutex homeMutex;
QString configuredHome;
bool homeConfigured = false;

QString withHome(const QString& sub, QStandardPaths::StandardLocation fallback) {
    // home() takes homeMutex itself, so the lock must not be held here.
    const QString home = Paths::home();
    if (!home.isEmpty())
        return QDir(home).filePath(sub);
    return QStandardPaths::writableLocation(fallback);
}
} // namespace

void Paths::setHome(const QString& directory) {
    QMutexLocker lock(&homeMutex);
    // Made absolute now, so that a later change of the working directory does not move the files.
    configuredHome = directory.isEmpty() ? QString() : QDir(directory).absolutePath();
    homeConfigured = !directory.isEmpty();
}

QString Paths::home() {
    QMutexLocker lock(&homeMutex);
    if (homeConfigured)
        return configuredHome;
    const QString env = qEnvironmentVariable("QUIVERN_HOME");
    return env.isEmpty() ? QString() : QDir(env).absolutePath();
}

QString Paths::appDataLocation() {
    return withHome(QStringLiteral("data"), QStandardPaths::AppDataLocation);
}

QString Paths::dataRoot() {
    return QDir(appDataLocation()).filePath(QStringLiteral("Private Documents"));
}

QString Paths::cacheLocation() {
    return withHome(QStringLiteral("cache"), QStandardPaths::CacheLocation);
}

QString Paths::settingsFile() {
    const QString home = Paths::home();
    if (!home.isEmpty())
        return QDir(home).filePath(QStringLiteral("config/quiVern.plist"));
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("quiVern/quiVern.plist"));
}

QString Paths::tempDirectory() {
    QString base;
    const QString home = Paths::home();
    if (!home.isEmpty()) {
        base = QDir(home).filePath(QStringLiteral("tmp"));
    } else {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        // For user id 1000 and a runtime directory /run/user/1000 this gives
        // /run/user/1000/quivern-1000.
        base = runtime.isEmpty() ? QDir(cacheLocation()).filePath(QStringLiteral("tmp"))
                                 : QDir(runtime).filePath(QStringLiteral("quivern-%1").arg(::getuid()));
    }
    (void)ensurePrivateDirectory(base);
    return base;
}

bool Paths::clearTempDirectory() {
    QDir dir(tempDirectory());
    bool ok = true;
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : entries) {
        // isDir() is also true for a link to a directory; such a link is removed itself and its
        // target left alone. Each removal stands before "&& ok", so one failure does not keep the
        // rest from being tried.
        if (info.isDir() && !info.isSymLink())
            ok = QDir(info.absoluteFilePath()).removeRecursively() && ok;
        else
            ok = QFile::remove(info.absoluteFilePath()) && ok;
    }
    return ok;
}

bool Paths::ensurePrivateDirectory(const QString& path) {
    constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    // Every folder made here is private, the missing parents too (the application's data/ and cache/ folders are
    // such parents): left to the umask, a permissive one would open them to every user.
    QStringList missing;
    // Climbs to the nearest existing ancestor. For /a/b/c with only /a present, missing becomes
    // /a/b, /a/b/c: parents first, as mkdir needs them.
    for (QString at = absolute; !QFileInfo::exists(at) && !QFileInfo(at).isSymLink();) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).path();
        if (parent == at)
            break;
        at = parent;
    }
    for (const QString& directory : missing) {
        // EEXIST is accepted because another process may create the directory after the climb
        // above.
        if (::mkdir(QFile::encodeName(directory).constData(), 0700) != 0 && errno != EEXIST)
            return false;
        // The umask may have taken bits from the mode given to mkdir, so the owner's rights are
        // set explicitly.
        if (!QFile::setPermissions(directory, ownerOnly))
            return false;
    }
    // A directory that already existed is narrowed to its owner too; parents that already existed
    // keep their permissions.
    return QDir(absolute).exists() && QFile::setPermissions(absolute, ownerOnly);
}
