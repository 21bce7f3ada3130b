#pragma once

#include <QString>

#include <functional>
#include <memory>

class OperationQueue;

// An object told of the coordinated changes below a directory, on its own queue. A coordinated access names no
// presenter, so a presenter also hears of its own writes. Every callback of one change runs in one operation of
// the presenter's queue; separate changes may be told in parallel (the queue may run several operations at once),
// and each callback should look at the path again rather than trust what it heard earlier. A presenter whose queue
// is suspended hears of the changes when the queue resumes.
class FilePresenter {
public:
    virtual ~FilePresenter() = default;

    // Both are read by the coordinator from any thread while it holds its own lock: answer without taking a lock
    // that is held around addFilePresenter()/removeFilePresenter(). No queue: nothing is told. The queue must stay
    // alive while the presenter is registered: remove the presenter before dropping or replacing its queue.
    [[nodiscard]] virtual QString presentedItemPath() const = 0;
    [[nodiscard]] virtual OperationQueue* presentedItemOperationQueue() const = 0;

    // Something below the presented directory was written, created or removed, or moved in or out: whether it
    // still exists says which.
    virtual void presentedSubitemDidChange(const QString& path) = 0;
    // A file or directory below the presented directory came into existence (written, copied or moved in);
    // presentedSubitemDidChange() for the same path follows in the same operation.
    virtual void presentedSubitemDidAppear(const QString& path) { (void)path; }
    // A file or directory moved from `from` to `to`, both below the presented directory (a move across its edge is
    // told as a change on the side inside). By default: a change at each end.
    virtual void presentedSubitemDidMove(const QString& from, const QString& to) {
        presentedSubitemDidChange(from);
        presentedSubitemDidChange(to);
    }
    // A coordinated deletion of something below the presented directory starts; presentedSubitemDidChange()
    // follows once it is done. Deletions do not wait for presenters (a presenter whose queue is suspended would
    // otherwise hold every writer until it resumes).
    virtual void accommodatePresentedSubitemDeletion(const QString& path) { (void)path; }
    // A coordinated deletion of the presented directory itself, or of a directory above it, starts.
    virtual void accommodatePresentedItemDeletion() {}
};

// In-process file coordination by path. Paths are made absolute and clean before they are compared (symbolic
// links are not resolved); accessors and presenters receive them in that form.
//
// Locks: accesses to one path, or to a path and anything below it, exclude each other when at least one of them
// writes; reads share. A move or copy takes both of its paths at once (all or nothing, so two moves in opposite
// directions cannot deadlock). Conflicting requests are served in the order they came, so a steady flow of
// readers cannot starve a writer. Coordination is re-entrant per thread: an accessor may coordinate again (the same
// path or another) on its own thread without waiting for its own accesses; only other threads' accesses make it wait.
// Writing a path inside one's own read of it still waits for the other readers.
//
// Accessors run synchronously on the caller's thread inside the lock. Afterwards every registered presenter whose
// directory holds a changed path is told of it on its queue. A change is told when the accessor reports one or
// when the path came into or went out of existence (a failed writer that still removed something is told too).
//
// Each coordinate...() gives whether the access was granted and the accessor ran; it fails, with a message in
// `error`, only for an empty path.
class FileCoordinator {
public:
    FileCoordinator();
    ~FileCoordinator(); // presenters are dropped: no callback runs afterwards
    FileCoordinator(const FileCoordinator&) = delete;
    FileCoordinator& operator=(const FileCoordinator&) = delete;

    static FileCoordinator& sharedInstance();
    // Replaces the shared coordinator (tests); nullptr makes the next sharedInstance() build a fresh one.
    static void setSharedInstance(std::unique_ptr<FileCoordinator> coordinator);

    // Registering twice is harmless. After removeFilePresenter() returns, no callback of the presenter starts and
    // none is still running (unless it is called from one of them: that one finishes), so it may be destroyed.
    // Changes told but not yet delivered are dropped. A callback must therefore not wait for the thread that
    // removes its presenter.
    void addFilePresenter(FilePresenter* presenter);
    void removeFilePresenter(FilePresenter* presenter);
    [[nodiscard]] bool isFilePresenterRegistered(const FilePresenter* presenter) const;

    [[nodiscard]] bool coordinateReading(const QString& path, const std::function<void(const QString&)>& reader,
                                         QString* error = nullptr);
    // The writer returns whether it changed anything.
    [[nodiscard]] bool coordinateWriting(const QString& path, const std::function<bool(const QString&)>& writer,
                                         QString* error = nullptr);
    // Presenters are told of the deletion first (accommodate...), then of the change once the deleter returned.
    [[nodiscard]] bool coordinateDeleting(const QString& path, const std::function<bool(const QString&)>& deleter,
                                          QString* error = nullptr);
    // Writes both paths.
    [[nodiscard]] bool coordinateMoving(const QString& from, const QString& to,
                                        const std::function<bool(const QString&, const QString&)>& mover,
                                        QString* error = nullptr);
    // Reads `from`, writes `to`.
    [[nodiscard]] bool coordinateCopying(const QString& from, const QString& to,
                                         const std::function<bool(const QString&, const QString&)>& copier,
                                         QString* error = nullptr);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
