#include "sync/SyncJournal.h"

#include "platform/Log.h"
#include "sync/cloud/CloudPath.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace {

const QString kVersion = QStringLiteral("version");
const QString kSynchronised = QStringLiteral("synchronised");
const QString kPending = QStringLiteral("pending");
const QString kPath = QStringLiteral("path");
const QString kSize = QStringLiteral("size");
const QString kModified = QStringLiteral("modified");
const QString kChange = QStringLiteral("change");

template <typename Table> QStringList sortedPaths(const Table& table) {
    QStringList paths;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        paths << it->first;
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace

SyncJournal::SyncJournal(QString filePath) : filePath_(std::move(filePath)) {}

QString SyncJournal::pathForStoreInformation(const QString& informationDirectory) {
    return QDir(informationDirectory).filePath(QStringLiteral("syncJournal.json"));
}

bool SyncJournal::load(QString* error) {
    QMutexLocker lock(&mutex_);
    synchronised_.clear();
    pending_.clear();
    QFile file(filePath_);
    if (!file.exists())
        return true;
    QJsonParseError parse{};
    const QJsonDocument document =
        file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll(), &parse) : QJsonDocument();
    file.close();
    const QJsonObject root = document.object();
    if (!document.isObject() || root.value(kVersion).toInt() != 1) {
        // Kept for the user under a name of its own; two damaged journals in one second do not share it.
        const QString base =
            filePath_ + QStringLiteral(".damaged-") + QString::number(QDateTime::currentSecsSinceEpoch());
        QString aside = base;
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = base + QLatin1Char('-') + QString::number(n);
        if (!QFile::rename(filePath_, aside)) {
            if (error)
                *error = QStringLiteral("The damaged synchronisation journal could not be set aside");
            return false;
        }
        QV_WARN(QStringLiteral("The synchronisation journal %1 could not be read and was set aside").arg(filePath_));
        if (error)
            *error = QStringLiteral("The synchronisation journal could not be read");
        return false;
    }
    for (const QJsonValue& value : root.value(kSynchronised).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString path = entry.value(kPath).toString();
        if (path.startsWith(QLatin1Char('/')))
            synchronised_.insert(key(path), {path, State{qint64(entry.value(kSize).toDouble()),
                                                         qint64(entry.value(kModified).toDouble())}});
    }
    for (const QJsonValue& value : root.value(kPending).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString path = entry.value(kPath).toString();
        const int change = entry.value(kChange).toInt(-1);
        if (path.startsWith(QLatin1Char('/')) && change >= Create && change <= Delete)
            pending_.insert(key(path), {path, Change(change)});
    }
    return true;
}

bool SyncJournal::save(QString* error) const {
    QJsonArray synchronised;
    QJsonArray pending;
    {
        QMutexLocker lock(&mutex_);
        for (const auto& [path, state] : synchronised_)
            synchronised.append(
                QJsonObject{{kPath, path}, {kSize, double(state.size)}, {kModified, double(state.modified)}});
        for (const auto& [path, change] : pending_)
            pending.append(QJsonObject{{kPath, path}, {kChange, int(change)}});
    }
    const QJsonObject root{{kVersion, 1}, {kSynchronised, synchronised}, {kPending, pending}};
    if (!QDir().mkpath(QFileInfo(filePath_).path())) {
        if (error)
            *error = QStringLiteral("The folder of the synchronisation journal cannot be made");
        return false;
    }
    QSaveFile file(filePath_);
    const bool saved = file.open(QIODevice::WriteOnly) &&
                       file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                       file.write(QJsonDocument(root).toJson(QJsonDocument::Compact)) >= 0 && file.commit();
    if (!saved && error)
        *error = file.errorString();
    return saved;
}

std::optional<SyncJournal::State> SyncJournal::synchronisedState(const QString& path) const {
    QMutexLocker lock(&mutex_);
    const auto it = synchronised_.constFind(key(path));
    if (it == synchronised_.cend())
        return std::nullopt;
    return it->second;
}

SyncJournal::Verdict SyncJournal::compare(const QString& path, const State& local, const State& cloud) const {
    if (local == cloud)
        return Verdict::Same;
    const std::optional<State> agreed = synchronisedState(path);
    if (agreed && *agreed == local)
        return Verdict::CloudChanged;
    if (agreed && *agreed == cloud)
        return Verdict::LocalChanged;
    return Verdict::BothChanged;
}

bool SyncJournal::knowsAtOrBelow(const QString& path) const {
    const QString prefix = key(path);
    QMutexLocker lock(&mutex_);
    for (auto it = synchronised_.cbegin(); it != synchronised_.cend(); ++it) {
        if (CloudPath::isAtOrBelow(it.key(), prefix))
            return true;
    }
    return false;
}

void SyncJournal::recordSynchronised(const QString& path, State state) {
    QMutexLocker lock(&mutex_);
    synchronised_.insert(key(path), {path, state});
}

void SyncJournal::forget(const QString& path) {
    const QString prefix = key(path);
    QMutexLocker lock(&mutex_);
    synchronised_.removeIf([&prefix](const auto& entry) { return CloudPath::isAtOrBelow(entry.key(), prefix); });
    pending_.removeIf([&prefix](const auto& entry) { return CloudPath::isAtOrBelow(entry.key(), prefix); });
}

void SyncJournal::addPending(const QString& path, Change change) {
    QMutexLocker lock(&mutex_);
    pending_.insert(key(path), {path, change});
}

void SyncJournal::removePending(const QString& path) {
    QMutexLocker lock(&mutex_);
    pending_.remove(key(path));
}

std::optional<SyncJournal::Change> SyncJournal::pendingChange(const QString& path) const {
    QMutexLocker lock(&mutex_);
    const auto it = pending_.constFind(key(path));
    if (it == pending_.cend())
        return std::nullopt;
    return it->second;
}

QStringList SyncJournal::pendingPaths() const {
    QMutexLocker lock(&mutex_);
    return sortedPaths(pending_);
}

QStringList SyncJournal::synchronisedPaths() const {
    QMutexLocker lock(&mutex_);
    return sortedPaths(synchronised_);
}

void SyncJournal::clear() {
    QMutexLocker lock(&mutex_);
    synchronised_.clear();
    pending_.clear();
}
