#include "sync/SyncJournal.h"

#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "sync/cloud/CloudPath.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <optional>

#include <unistd.h>

namespace {

const QString kVersion = QStringLiteral("version");
const QString kOp = QStringLiteral("op");
constexpr int kFormat = 2;
const QString kPath = QStringLiteral("path");
const QString kSize = QStringLiteral("size");
const QString kModified = QStringLiteral("modified");
const QString kChange = QStringLiteral("change");

// The largest whole number a JSON number (a double) holds exactly: sizes and times beyond it were never written here.
constexpr double kLargestExact = 9007199254740992.0; // 2^53

// A whole number within [lowest, kLargestExact], or nothing: a value out of range, with a fraction, not finite or
// not a number at all is refused before it is converted, since the conversion of such a double is undefined.
std::optional<qint64> wholeNumber(const QJsonValue& value, double lowest) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number < lowest || number > kLargestExact || std::trunc(number) != number)
        return std::nullopt;
    return static_cast<qint64>(number);
}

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

QString SyncJournal::key(const QString& path) {
    return CloudPath::folded(path);
}

bool SyncJournal::apply(const QJsonObject& line) {
    const QString op = line.value(kOp).toString();
    const QString path = line.value(kPath).toString();
    if (op == QLatin1String("clear")) {
        synchronised_.clear();
        pending_.clear();
        return true;
    }
    if (!path.startsWith(QLatin1Char('/')))
        return false;
    if (op == QLatin1String("agreed")) {
        // A size is never negative; a modification time may be (a file dated before 1970).
        const std::optional<qint64> size = wholeNumber(line.value(kSize), 0);
        const std::optional<qint64> modified = wholeNumber(line.value(kModified), -kLargestExact);
        if (!size || !modified)
            return false;
        synchronised_.insert(key(path), {path, State{*size, *modified}});
    } else if (op == QLatin1String("forget")) {
        const QString prefix = key(path);
        synchronised_.removeIf([&prefix](const auto& entry) { return CloudPath::isAtOrBelow(entry.key(), prefix); });
        pending_.removeIf([&prefix](const auto& entry) { return CloudPath::isAtOrBelow(entry.key(), prefix); });
    } else if (op == QLatin1String("pending")) {
        const int kind = line.value(kChange).toInt(-1);
        if (kind < Create || kind > Delete)
            return false;
        pending_.insert(key(path), {path, Change(kind)});
    } else if (op == QLatin1String("done")) {
        pending_.remove(key(path));
    } else {
        return false;
    }
    return true;
}

void SyncJournal::change(const QJsonObject& line) {
    QMutexLocker lock(&mutex_);
    apply(line);
    unsaved_.append(line);
}

bool SyncJournal::load(QString* error) {
    QMutexLocker lock(&mutex_);
    synchronised_.clear();
    pending_.clear();
    unsaved_.clear();
    lines_ = 0;
    snapshotDue_ = false;
    QFile file(filePath_);
    if (!file.exists())
        return true;
    bool readable = file.open(QIODevice::ReadOnly);
    const QByteArray content = readable ? file.readAll() : QByteArray();
    file.close();
    const QList<QByteArray> lines = content.split('\n');
    readable = readable && QJsonDocument::fromJson(lines.first()).object().value(kVersion).toInt() == kFormat;
    // A file that does not end with a whole line would have the next appended line glued onto its last one.
    bool cut = !content.endsWith('\n');
    for (qsizetype i = 1; readable && i < lines.size(); ++i) {
        if (lines.at(i).trimmed().isEmpty())
            continue;
        const QJsonDocument line = QJsonDocument::fromJson(lines.at(i));
        if (!line.isObject() || !apply(line.object())) {
            // Only the last line may be cut short (a crash while appending); anything else is damage.
            readable = i == lines.size() - 1 || (i == lines.size() - 2 && lines.last().isEmpty());
            cut = true;
            break;
        }
        ++lines_;
    }
    if (!readable) {
        synchronised_.clear();
        pending_.clear();
        // Kept for the user under a name of its own; two damaged journals in one second do not share it.
        const QString base =
            filePath_ + QStringLiteral(".damaged-") + QString::number(QDateTime::currentSecsSinceEpoch());
        QString aside = base;
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = base + QLatin1Char('-') + QString::number(n);
        QV_WARN(QStringLiteral("The synchronisation journal %1 could not be read and was set aside").arg(filePath_));
        if (error)
            *error = QStringLiteral("The synchronisation journal could not be read");
        // Should it stay where it is, the next save replaces it rather than appending to it.
        snapshotDue_ = !QFile::rename(filePath_, aside);
        return false;
    }
    // A cut last line goes, and many appended changes become one snapshot again.
    if (cut || lines_ > 2 * (synchronised_.size() + pending_.size()) + 64) {
        QString why;
        if (!writeSnapshot(&why)) {
            QV_WARN(QStringLiteral("The synchronisation journal %1 could not be rewritten: %2").arg(filePath_, why));
            snapshotDue_ = cut;
        }
    }
    return true;
}

bool SyncJournal::writeSnapshot(QString* error) const {
    if (!QDir().mkpath(QFileInfo(filePath_).path())) {
        if (error)
            *error = QStringLiteral("The folder of the synchronisation journal cannot be made");
        return false;
    }
    QByteArray content = QJsonDocument(QJsonObject{{kVersion, kFormat}}).toJson(QJsonDocument::Compact) + '\n';
    for (const auto& [path, state] : synchronised_)
        content += QJsonDocument(QJsonObject{{kOp, QStringLiteral("agreed")},
                                             {kPath, path},
                                             {kSize, double(state.size)},
                                             {kModified, double(state.modified)}})
                       .toJson(QJsonDocument::Compact) +
                   '\n';
    for (const auto& [path, change] : pending_)
        content += QJsonDocument(QJsonObject{{kOp, QStringLiteral("pending")}, {kPath, path}, {kChange, int(change)}})
                       .toJson(QJsonDocument::Compact) +
                   '\n';
    const bool saved = AtomicFile::writeFile(filePath_, content, error, AtomicFile::Access::OwnerOnly);
    if (saved) {
        unsaved_.clear();
        lines_ = synchronised_.size() + pending_.size();
        snapshotDue_ = false;
    }
    return saved;
}

bool SyncJournal::append(const QByteArray& lines, QString* error) const {
    QFile file(filePath_);
    // Unbuffered: a failed write leaves nothing behind in a buffer that would keep the file from being cut back.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const qint64 before = file.size();
    // Synced before the save counts as done: the engine acts on what the journal says it has recorded.
    const bool written = file.write(lines) == lines.size() && file.flush();
    if (written && ::fdatasync(file.handle()) == 0)
        return true;
    if (error)
        *error =
            written ? QStringLiteral("The synchronisation journal could not be written to disk") : file.errorString();
    // The part that did get written comes out again; failing that, the next save writes a snapshot.
    if (!file.resize(before))
        snapshotDue_ = true;
    return false;
}

void SyncJournal::setBeforeSave(std::function<bool(QString*)> hook) {
    QMutexLocker lock(&mutex_);
    beforeSave_ = std::move(hook);
}

bool SyncJournal::save(QString* error) const {
    QMutexLocker lock(&mutex_);
    const bool snapshot =
        snapshotDue_ || !QFileInfo::exists(filePath_) || lines_ > 2 * (synchronised_.size() + pending_.size()) + 64;
    if (!snapshot && unsaved_.isEmpty())
        return true;
    if (beforeSave_ && !beforeSave_(error))
        return false;
    if (snapshot)
        return writeSnapshot(error);
    QByteArray content;
    for (const QJsonObject& line : std::as_const(unsaved_))
        content += QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    if (!append(content, error))
        return false;
    lines_ += unsaved_.size();
    unsaved_.clear();
    return true;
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
    change(QJsonObject{{kOp, QStringLiteral("agreed")},
                       {kPath, path},
                       {kSize, double(state.size)},
                       {kModified, double(state.modified)}});
}

void SyncJournal::forget(const QString& path) {
    change(QJsonObject{{kOp, QStringLiteral("forget")}, {kPath, path}});
}

void SyncJournal::addPending(const QString& path, Change kind) {
    change(QJsonObject{{kOp, QStringLiteral("pending")}, {kPath, path}, {kChange, int(kind)}});
}

void SyncJournal::removePending(const QString& path) {
    change(QJsonObject{{kOp, QStringLiteral("done")}, {kPath, path}});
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
    change(QJsonObject{{kOp, QStringLiteral("clear")}});
}
