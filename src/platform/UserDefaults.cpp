#include "platform/UserDefaults.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>

namespace {
QMutex sharedMutex;
std::unique_ptr<UserDefaults> sharedDefaults;
} // namespace

struct UserDefaults::Private {
    std::unique_ptr<QSettings> settings;
    QString path;
    mutable QMutex mutex;

    void restrictPermissions() const {
        if (QFile::exists(path))
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }
};

UserDefaults::UserDefaults(const QString& filePath) : d(std::make_unique<Private>()) {
    d->path = filePath;
    (void)Paths::ensurePrivateDirectory(QFileInfo(filePath).absolutePath());
    d->settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
    d->restrictPermissions();
}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::sharedInstance() {
    QMutexLocker lock(&sharedMutex);
    if (!sharedDefaults)
        sharedDefaults = std::make_unique<UserDefaults>(Paths::settingsFile());
    return *sharedDefaults;
}

void UserDefaults::resetSharedInstance() {
    QMutexLocker lock(&sharedMutex);
    sharedDefaults.reset();
}

QString UserDefaults::filePath() const {
    return d->path;
}

bool UserDefaults::contains(const QString& key) const {
    QMutexLocker lock(&d->mutex);
    return d->settings->contains(key);
}

QVariant UserDefaults::value(const QString& key, const QVariant& defaultValue) const {
    QMutexLocker lock(&d->mutex);
    return d->settings->value(key, defaultValue);
}

QString UserDefaults::stringForKey(const QString& key, const QString& defaultValue) const {
    const QVariant v = value(key);
    return v.isValid() ? v.toString() : defaultValue;
}

qint64 UserDefaults::integerForKey(const QString& key, qint64 defaultValue) const {
    bool ok = false;
    const qint64 n = value(key).toLongLong(&ok);
    return ok ? n : defaultValue;
}

double UserDefaults::doubleForKey(const QString& key, double defaultValue) const {
    bool ok = false;
    const double n = value(key).toDouble(&ok);
    return ok ? n : defaultValue;
}

bool UserDefaults::boolForKey(const QString& key, bool defaultValue) const {
    const QVariant v = value(key);
    if (!v.isValid())
        return defaultValue;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().toLower();
        return s == QLatin1String("true") || s == QLatin1String("1") || s == QLatin1String("yes") ||
               s == QLatin1String("y");
    }
    return v.toBool();
}

QByteArray UserDefaults::dataForKey(const QString& key, const QByteArray& defaultValue) const {
    const QVariant v = value(key);
    return v.isValid() ? v.toByteArray() : defaultValue;
}

QDateTime UserDefaults::dateForKey(const QString& key, const QDateTime& defaultValue) const {
    const QVariant v = value(key);
    const QDateTime date = v.toDateTime();
    return date.isValid() ? date : defaultValue;
}

QVariantList UserDefaults::arrayForKey(const QString& key) const {
    return value(key).toList();
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const {
    return value(key).toMap();
}

void UserDefaults::setValue(const QString& key, const QVariant& value) {
    {
        QMutexLocker lock(&d->mutex);
        d->settings->setValue(key, value);
        d->settings->sync();
        d->restrictPermissions();
    }
    emit valueChanged(key);
}

void UserDefaults::removeObjectForKey(const QString& key) {
    {
        QMutexLocker lock(&d->mutex);
        d->settings->remove(key);
        d->settings->sync();
    }
    emit valueChanged(key);
}

bool UserDefaults::synchronize() {
    QMutexLocker lock(&d->mutex);
    d->settings->sync();
    return d->settings->status() == QSettings::NoError;
}
