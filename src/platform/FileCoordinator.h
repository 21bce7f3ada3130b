#pragma once

#include <QString>

#include <functional>

class OperationQueue;

// An object told of coordinated changes below a directory, on its own queue. Every coordinated write names no
// presenter, so a presenter also hears of its own writes.
class FilePresenter {
public:
    virtual ~FilePresenter() = default;
    [[nodiscard]] virtual QString presentedItemPath() const = 0;
    [[nodiscard]] virtual OperationQueue* presentedItemOperationQueue() const = 0;
    // A file or directory below presentedItemPath() was written or created.
    virtual void presentedSubitemDidChange(const QString& path) = 0;
    // A file or directory below presentedItemPath() was removed.
    virtual void presentedSubitemDidDisappear(const QString& path) { presentedSubitemDidChange(path); }
    // A file or directory below presentedItemPath() moved.
    virtual void presentedSubitemDidMove(const QString& from, const QString& to) {
        presentedSubitemDidDisappear(from);
        presentedSubitemDidChange(to);
    }
};

// In-process file coordination: readers of a path share it, a writer has it alone; a move holds both paths.
// Accessors run synchronously on the caller's thread inside the lock; presenters are told afterwards.
class FileCoordinator {
public:
    static FileCoordinator& sharedInstance();

    void addFilePresenter(FilePresenter* presenter);
    void removeFilePresenter(FilePresenter* presenter);

    void coordinateReading(const QString& path, const std::function<void(const QString&)>& reader);
    // The writer returns whether it changed anything; presenters hear of it only then.
    void coordinateWriting(const QString& path, const std::function<bool(const QString&)>& writer);
    void coordinateDeleting(const QString& path, const std::function<bool(const QString&)>& deleter);
    void coordinateMoving(const QString& from, const QString& to,
                          const std::function<bool(const QString&, const QString&)>& mover);

private:
    FileCoordinator();
    ~FileCoordinator();
    struct Private;
    Private* d;
};
