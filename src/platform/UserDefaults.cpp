/*
 * Keeps typed settings in memory as a map and rewrites the whole property-list file on each
 * change. Opening an instance finds or loads the Store for its absolute path, so instances on one
 * path lock the same mutex and see the same values. Typed getters go through value(), which copies
 * under that lock and converts afterwards. Changes build a new map, pass it to writeThrough while
 * the lock is held, and emit their signals once it is released. The registry of stores has its own
 * mutex, held during loading.
 */
#include "platform/UserDefaults.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/SharedInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

namespace {
SharedInstance<UserDefaults> shared;

// The values of one settings file, shared by every instance open on it in this process.
struct Store {
    // Guards values, and stays locked during the file write, so disk and memory take changes in
    // the same order.
    QMutex mutex;
    QString path;
    QVariantMap values;
    // False when the file exists but could not be read: it is then never replaced.
    bool writable = true;
};

QMutex storesMutex;
// Weak pointers leave ownership to the UserDefaults instances: when the last one on a path goes,
// its Store goes too, and the next open reads the disk again.
QHash<QString, std::weak_ptr<Store>> openStores;

// A file that is not a readable settings file is moved aside, so that the next write cannot replace what
// it still holds.
void setAside(const QString& path, const QString& why) {
    const QString aside = path + QStringLiteral(".damaged-") +
                          QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz"));
    // QFile::rename refuses an existing target, so a copy kept earlier is not overwritten.
    if (QFile::rename(path, aside))
        QV_WARN(QStringLiteral("The settings file %1 was damaged (%2); it was kept as %3").arg(path, why, aside));
    else
        QV_WARN(QStringLiteral("The settings file %1 is damaged (%2) and could not be set aside").arg(path, why));
}

// Runs before the Store is published in openStores, so it needs no lock on the Store's own mutex.
void load(Store& store) {
    if (!Paths::ensurePrivateDirectory(QFileInfo(store.path).absolutePath()))
        QV_WARN(QStringLiteral("Could not create the settings directory for %1").arg(store.path));
    // A missing file is a normal first start: values stay empty, writable stays true, and the
    // first change creates the file.
    if (!QFileInfo::exists(store.path))
        return;
    if (!QFile::setPermissions(store.path, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        QV_WARN(QStringLiteral("Could not make the settings file %1 private").arg(store.path));
    QFile file(store.path);
    const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // Must come before parsing: a failed open leaves data empty, which would otherwise be judged
    // as damaged content and moved aside. The error check also catches a read that stops partway.
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        store.writable = false;
        QV_WARN(QStringLiteral("Could not read the settings file %1 (%2); it is left untouched")
                    .arg(store.path, file.errorString()));
        return;
    }
    QString error;
    const std::optional<QVariant> content = PropertyList::fromData(data, &error);
    // A list that parses but has, say, an array at the top is treated like one that does not
    // parse, because settings need named keys.
    if (content && content->typeId() == QMetaType::QVariantMap)
        store.values = content->toMap();
    else
        setAside(store.path, content ? QStringLiteral("not a dictionary") : error);
}

std::shared_ptr<Store> openStore(const QString& path) {
    // Held through load(), so two threads opening the same path cannot both read it and end up
    // with separate stores.
    QMutexLocker lock(&storesMutex);
    // An absent entry and an expired one both give null here, and both lead to a fresh load.
    if (std::shared_ptr<Store> open = openStores.value(path).lock())
        return open;
    openStores.removeIf([](const auto& entry) { return entry.value().expired(); });
    auto store = std::make_shared<Store>();
    store->path = path;
    load(*store);
    openStores.insert(path, store);
    return store;
}

// Writes `values` as the new content of the file; on failure the file and the values in memory stay as
// they were.
bool writeThrough(Store& store, const QVariantMap& values, const QString& key) {
    // This text is reported only when writable is false, since the short circuit then skips
    // writeFile, which otherwise supplies its own message.
    QString error = QStringLiteral("the settings file could not be read, so it is not replaced");
    if (!store.writable || !PropertyList::writeFile(store.path, values, &error, PropertyList::FileAccess::OwnerOnly)) {
        QV_WARN(QStringLiteral("The setting %1 was not saved: %2").arg(key, error));
        return false;
    }
    // Memory follows only after the disk write succeeded.
    store.values = values;
    return true;
}
} // namespace

struct UserDefaults::Private {
    std::shared_ptr<Store> store;
};

UserDefaults::UserDefaults() : UserDefaults(Paths::settingsFile()) {}

UserDefaults::UserDefaults(const QString& filePath) : d(std::make_unique<Private>()) {
    // The absolute path is the registry key, so a relative spelling and its full form share one
    // Store, and a later change of working directory does not move the file.
    d->store = openStore(QFileInfo(filePath).absoluteFilePath());
}

UserDefaults::~UserDefaults() = default;

// The reference is valid only until the shared instance is reset or replaced, which destroys the
// object.
UserDefaults& UserDefaults::sharedInstance() {
    return shared.get();
}

void UserDefaults::resetSharedInstance() {
    shared.set(nullptr);
}

void UserDefaults::setSharedInstance(std::unique_ptr<UserDefaults> defaults) {
    shared.set(std::move(defaults));
}

QString UserDefaults::filePath() const {
    return d->store->path;
}

bool UserDefaults::contains(const QString& key) const {
    QMutexLocker lock(&d->store->mutex);
    return d->store->values.contains(key);
}

QVariant UserDefaults::value(const QString& key, const QVariant& defaultValue) const {
    QMutexLocker lock(&d->store->mutex);
    return d->store->values.value(key, defaultValue);
}

// The default covers a missing key only: a stored integer 5 gives "5", while a dictionary gives an
// empty string.
QString UserDefaults::stringForKey(const QString& key, const QString& defaultValue) const {
    const QVariant v = value(key);
    return v.isValid() ? v.toString() : defaultValue;
}

qint64 UserDefaults::integerForKey(const QString& key, qint64 defaultValue) const {
    bool ok = false;
    // Text converts too: "42" gives 42, while "abc" or a missing key leaves ok false and gives the
    // default.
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
    // QVariant::toBool would take "no" as true, since it rejects only empty text, "0" and "false".
    // Here "YES" is true, and "no" or any other unlisted word is false, not the default.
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
    const QDateTime date = value(key).toDateTime();
    return date.isValid() ? date : defaultValue;
}

QVariantList UserDefaults::arrayForKey(const QString& key, const QVariantList& defaultValue) const {
    const QVariant v = value(key);
    // The type is checked, not just presence, so a value of another kind gives the default instead
    // of an empty list.
    return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList ? v.toList() : defaultValue;
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key, const QVariantMap& defaultValue) const {
    const QVariant v = value(key);
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : defaultValue;
}

bool UserDefaults::setValue(const QString& key, const QVariant& value) {
    if (!value.isValid())
        return removeObjectForKey(key);
    // Keep in memory exactly what the file gives back after a restart.
    QString error;
    // The round trip settles the type before the lock is taken: an int 5 comes back as a qint64 5,
    // and an unsupported value stops here.
    const std::optional<QByteArray> xml = PropertyList::toXml(value, &error);
    const std::optional<QVariant> stored = xml ? PropertyList::fromData(*xml, &error) : std::nullopt;
    if (!stored) {
        QV_WARN(QStringLiteral("The setting %1 was not stored: %2").arg(key, error));
        return false;
    }
    bool written = false;
    {
        QMutexLocker lock(&d->store->mutex);
        // Changing a copy leaves the current values intact if the write fails. The lock spans copy
        // and write, so a concurrent change cannot be lost between them.
        QVariantMap values = d->store->values;
        values.insert(key, *stored);
        written = writeThrough(*d->store, values, key);
    }
    // Emitted after the lock is released, because a directly connected slot may read settings and
    // the mutex is not recursive. Setting an equal value also writes and emits.
    if (written)
        emit valueChanged(key);
    return written;
}

bool UserDefaults::removeObjectForKey(const QString& key) {
    {
        QMutexLocker lock(&d->store->mutex);
        // Removing an absent key succeeds without a write or a signal.
        if (!d->store->values.contains(key))
            return true;
        QVariantMap values = d->store->values;
        values.remove(key);
        if (!writeThrough(*d->store, values, key))
            return false;
    }
    emit valueChanged(key);
    return true;
}

bool UserDefaults::removeAllObjects() {
    QStringList removed;
    {
        QMutexLocker lock(&d->store->mutex);
        if (d->store->values.isEmpty())
            return true;
        // The names are taken before the write, which empties the map on success. When the first
        // signal goes out, all these keys are already gone.
        removed = d->store->values.keys();
        if (!writeThrough(*d->store, QVariantMap(), QStringLiteral("(all)")))
            return false;
    }
    for (const QString& key : removed)
        emit valueChanged(key);
    return true;
}

bool UserDefaults::synchronize() {
    QMutexLocker lock(&d->store->mutex);
    // Passes the current map as its own replacement, so memory is unchanged and no signal follows.
    // The file takes what memory holds, replacing edits made to it by other processes.
    return writeThrough(*d->store, d->store->values, QStringLiteral("(all)"));
}
