#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <unistd.h>

namespace {
QMutex homeMutex;
QString configuredHome;
bool homeConfigured = false;

QString withHome(const QString& sub, QStandardPaths::StandardLocation fallback) {
    const QString home = Paths::home();
    if (!home.isEmpty())
        return QDir(home).filePath(sub);
    return QStandardPaths::writableLocation(fallback);
}
} // namespace

void Paths::setHome(const QString& directory) {
    QMutexLocker lock(&homeMutex);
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
        if (info.isDir() && !info.isSymLink())
            ok = QDir(info.absoluteFilePath()).removeRecursively() && ok;
        else
            ok = QFile::remove(info.absoluteFilePath()) && ok;
    }
    return ok;
}

bool Paths::ensurePrivateDirectory(const QString& path) {
    constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QString absolute = QDir(path).absolutePath();
    if (!QDir(absolute).exists()) {
        // The directory itself is created private; only its missing parents get the default mode.
        const QString parent = QFileInfo(absolute).absolutePath();
        if (!QDir().mkpath(parent) || (!QDir().mkdir(absolute, ownerOnly) && !QDir(absolute).exists()))
            return false;
    }
    return QFile::setPermissions(absolute, ownerOnly);
}
