#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What one store remembers of its synchronisation: for each path (below the store's folder, "/"-rooted) the size
// and modification time (whole seconds) it had when both sides last agreed, and the changes not yet carried
// over. It decides what a reconcile may delete or overwrite. Paths are compared without letter case, as peers
// do. Kept in the store's information folder, which is never synchronised, readable by the user only: a snapshot
// written atomically followed by one line per later change, appended at each save, so that a save costs the
// changes since the last one, not the whole journal.
//
// Crashes: a save that succeeded is on disk (the appended lines are synced before save() answers), so a power loss
// cannot take back what the engine already acted on. A save that fails takes its partial lines back out of the
// file and keeps the changes for the next save. A line cut short by a crash is left out when reading and the file
// is then written again as a snapshot, so that later lines never land behind the cut bytes. Losing the last
// changes only makes files look not yet agreed on, which keeps them on both sides.
class SyncJournal {
public:
    struct State {
        qint64 size = 0;
        qint64 modified = 0;
        bool operator==(const State&) const = default;
        // A version by its size and its modification time, cut to the second.
        static State of(qint64 size, const QDateTime& modified) {
            return {size, modified.isValid() ? modified.toSecsSinceEpoch() : 0};
        }
    };
    enum Change { Create = 0, Modify = 1, Delete = 2 };

    // How two versions of a path compare with the state both sides last agreed on.
    enum class Verdict { Same, LocalChanged, CloudChanged, BothChanged };

    explicit SyncJournal(QString filePath);

    [[nodiscard]] static QString pathForStoreInformation(const QString& informationDirectory);
    [[nodiscard]] QString filePath() const { return filePath_; }

    // Reads the file (and rewrites it as one snapshot when the changes appended outweigh it, or when its last line
    // was cut short); a missing file is an empty journal. A damaged one is set aside (kept beside it), the journal
    // starts empty and false is answered, so the caller knows nothing counts as synchronised.
    [[nodiscard]] bool load(QString* error = nullptr);
    // Writes the changes since the last save. The files they describe are made durable first (the hook below), so
    // that no agreement reaches the disk before the content it vouches for; when that fails nothing is written and
    // the changes wait for the next save.
    [[nodiscard]] bool save(QString* error = nullptr) const;
    // Run by every save that has something to write, before it writes; false (with the reason) stops the save.
    void setBeforeSave(std::function<bool(QString* error)> hook);

    [[nodiscard]] std::optional<State> synchronisedState(const QString& path) const;
    // Equal versions are the same; otherwise the side that still has the agreed state did not change. Without an
    // agreed state both count as changed.
    [[nodiscard]] Verdict compare(const QString& path, const State& local, const State& cloud) const;
    // Whether the path or something below it was ever agreed on.
    [[nodiscard]] bool knowsAtOrBelow(const QString& path) const;
    void recordSynchronised(const QString& path, State state);
    // Forgets the path and everything below it, pending changes included.
    void forget(const QString& path);
    void addPending(const QString& path, Change kind);
    void removePending(const QString& path);
    [[nodiscard]] std::optional<Change> pendingChange(const QString& path) const;
    // The paths with a change not carried over, sorted.
    [[nodiscard]] QStringList pendingPaths() const;
    [[nodiscard]] QStringList synchronisedPaths() const;
    void clear();

private:
    static QString key(const QString& path);
    // Applies one change line; false when it is not one. Called with mutex_ held.
    bool apply(const QJsonObject& change);
    void change(const QJsonObject& line);
    [[nodiscard]] bool writeSnapshot(QString* error) const;
    [[nodiscard]] bool append(const QByteArray& lines, QString* error) const;

    const QString filePath_;
    mutable QMutex mutex_;
    QHash<QString, std::pair<QString, State>> synchronised_;
    QHash<QString, std::pair<QString, Change>> pending_;
    // Change lines not yet saved, and how many lines the file holds.
    mutable QList<QJsonObject> unsaved_;
    mutable qsizetype lines_ = 0;
    // The file may end in bytes that are not a whole line (a repair or a take-back that failed): the next save
    // replaces it with a snapshot instead of appending.
    mutable bool snapshotDue_ = false;
    std::function<bool(QString*)> beforeSave_;
};
