/*
 * Serializes conflicting accesses to overlapping paths between threads and tells registered
 * presenters what changed. A request is normalized, waits in one line until its whole set of paths
 * can be granted, and runs its accessor on the calling thread while the set is held. Existence of
 * the target before and after, together with the accessor's answer, decides what is told. Messages
 * are queued on each presenter's own queue and check there whether the registration is still
 * active. Held accesses and registrations have separate mutexes, and neither is locked while an
 * accessor runs.
 */
#include "platform/FileCoordinator.h"

#include "platform/OperationQueue.h"
#include "platform/SharedInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <list>
#include <map>
#include <sys/stat.h>
#include <vector>

namespace {

SharedInstance<FileCoordinator> sharedCoordinator;

// A relative path is resolved against the current directory, and "/a/./b/../c/" becomes "/a/c".
// Empty stays empty, which prepare() rejects and isBelow() treats as a directory that holds
// nothing.
QString normalized(const QString& path) {
    if (path.isEmpty())
        return {};
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Whether `path` lies strictly below the directory `dir` (both normalized): "/a/b1" is not below "/a/b".
bool isBelow(const QString& path, const QString& dir) {
    if (dir.isEmpty() || path.size() <= dir.size() || !path.startsWith(dir))
        return false;
    // The root already ends in a slash, so "/a" counts as below "/" although the character after
    // the prefix is "a".
    return dir.endsWith(QLatin1Char('/')) || path.at(dir.size()) == QLatin1Char('/');
}

// Symmetric: a lock on "/a" excludes one on "/a/b/c" and the reverse, while "/a/b" and "/a/c" are
// independent.
bool overlaps(const QString& a, const QString& b) {
    return a == b || isBelow(a, b) || isBelow(b, a);
}

// Anything at the path, a link (even a dangling one) included: one status call that does not follow a link.
bool existsAt(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

struct Access {
    QString path;
    bool write = false;
};

bool conflict(const Access& a, const Access& b) {
    return (a.write || b.write) && overlaps(a.path, b.path);
}

bool conflict(const std::vector<Access>& a, const std::vector<Access>& b) {
    return std::any_of(a.begin(), a.end(), [&b](const Access& x) {
        return std::any_of(b.begin(), b.end(), [&x](const Access& y) { return conflict(x, y); });
    });
}

using PresenterCall = std::function<void(FilePresenter*)>;

} // namespace

// lockMutex guards the held and waiting accesses, presentersMutex the registrations. Each
// registration has a further mutex for its own delivery state, so waiting for one presenter's
// callbacks blocks no other presenter.
struct FileCoordinator::Private {
    // One registration of a presenter; queued deliveries hold it so that they can tell whether it is still on.
    struct Registration {
        FilePresenter* presenter = nullptr;
        QMutex mutex;
        QWaitCondition finished;
        bool active = true;
        std::vector<Qt::HANDLE> runningThreads; // threads inside one of its callbacks

        // Stops deliveries and waits for the callbacks running on other threads.
        void deactivate() {
            QMutexLocker lock(&mutex);
            // Cleared before the wait, so no new delivery can enter while the running ones drain.
            // The calling thread is left out of the wait: a callback that removes its own
            // presenter would otherwise wait for itself.
            active = false;
            const Qt::HANDLE self = QThread::currentThreadId();
            while (std::any_of(runningThreads.begin(), runningThreads.end(),
                               [self](Qt::HANDLE thread) { return thread != self; }))
                finished.wait(&mutex);
        }

        // The check of the active flag and the entry in runningThreads share one critical section,
        // so deactivate() either stops this delivery or sees it and waits. The mutex is free
        // during the callbacks, which lets deliveries run in parallel and lets a callback remove
        // its presenter.
        void deliver(const std::vector<PresenterCall>& calls) {
            {
                QMutexLocker lock(&mutex);
                if (!active)
                    return;
                runningThreads.push_back(QThread::currentThreadId());
            }
            // Signs the thread off in a destructor, so this also happens when a callback throws; a
            // leftover entry would block deactivate() forever.
            struct Leave {
                Registration* registration;
                ~Leave() {
                    QMutexLocker lock(&registration->mutex);
                    auto& threads = registration->runningThreads;
                    // Removes a single entry, since a delivery nested on the same thread has put
                    // in one of its own.
                    threads.erase(std::find(threads.begin(), threads.end(), QThread::currentThreadId()));
                    registration->finished.wakeAll();
                }
            } leave{this};
            for (const PresenterCall& call : calls)
                call(presenter);
        }
    };

    // One granted access. The thread is kept so that a later request from the same thread can pass
    // over it.
    struct Held {
        Access access;
        Qt::HANDLE thread;
    };
    struct Waiter {
        std::vector<Access> accesses;
        Qt::HANDLE thread;
    };

    QMutex lockMutex;
    QWaitCondition lockChanged;
    quint64 nextHeldId = 1;
    std::map<quint64, Held> held;
    // A list, because each waiting thread keeps an iterator to its own entry while others come and
    // go around it.
    std::list<Waiter> waiting; // in arrival order

    mutable QMutex presentersMutex;
    std::vector<std::shared_ptr<Registration>> registrations;

    // The registration of `presenter`, or end(); called with presentersMutex held.
    auto registrationOf(const FilePresenter* presenter) const {
        return std::find_if(registrations.begin(), registrations.end(),
                            [presenter](const auto& registration) { return registration->presenter == presenter; });
    }

    // Whether `wanted` may be taken now by `thread`: no other thread holds a conflicting access, and (unless the
    // thread already holds something, which must never wait behind newcomers) nobody who came earlier and still
    // waits wants a conflicting one.
    bool grantable(const std::vector<Access>& wanted, Qt::HANDLE thread, bool holdsAny,
                   std::list<Waiter>::const_iterator self) const {
        for (const auto& holding : held) {
            const auto& entry = holding.second; // a named reference: clang 14 cannot capture a structured binding
            if (entry.thread != thread && std::any_of(wanted.begin(), wanted.end(),
                                                      [&entry](const Access& a) { return conflict(a, entry.access); }))
                return false;
        }
        // Example: this thread reads "/a", a writer of "/a" waits for it, and the thread asks to
        // read "/a" again. Queued behind that writer, it would wait for someone who is waiting for
        // it.
        if (holdsAny)
            return true;
        // Example: one thread reads "/a", a writer waits, and a new reader arrives. No held access
        // conflicts with the newcomer, but the earlier writer does, so the newcomer waits its
        // turn.
        for (auto it = waiting.begin(); it != self; ++it) {
            if (it->thread != thread && conflict(wanted, it->accesses))
                return false;
        }
        return true;
    }

    // Blocks until the whole set can be granted and holds none of it meanwhile. The returned ids,
    // one for each access, are what release() needs.
    std::vector<quint64> acquire(const std::vector<Access>& wanted) {
        const Qt::HANDLE thread = QThread::currentThreadId();
        QMutexLocker lock(&lockMutex);
        // Worked out once: a thread's held accesses are added and released by that thread itself,
        // which is blocked here while it waits.
        const bool holdsAny = std::any_of(held.begin(), held.end(),
                                          [thread](const auto& entry) { return entry.second.thread == thread; });
        const auto self = waiting.insert(waiting.end(), Waiter{wanted, thread});
        while (!grantable(wanted, thread, holdsAny, self))
            lockChanged.wait(&lockMutex);
        waiting.erase(self);
        std::vector<quint64> ids;
        for (const Access& access : wanted) {
            ids.push_back(nextHeldId);
            held.emplace(nextHeldId++, Held{access, thread});
        }
        lockChanged.wakeAll();
        return ids;
    }

    void release(const std::vector<quint64>& ids) {
        QMutexLocker lock(&lockMutex);
        for (const quint64 id : ids)
            held.erase(id);
        // Wakes every waiter, because each has its own condition: waking a single one could pick a
        // thread that is still blocked and leave a grantable one asleep.
        lockChanged.wakeAll();
    }

    // Holds a set of accesses for the lifetime of the object.
    class Locks {
    public:
        // Construction may block for as long as other threads hold conflicting accesses. The
        // destructor gives the set back even when the accessor throws.
        Locks(Private& owner, const std::vector<Access>& wanted) : owner_(owner), ids_(owner.acquire(wanted)) {}
        ~Locks() { owner_.release(ids_); }
        Locks(const Locks&) = delete;
        Locks& operator=(const Locks&) = delete;

    private:
        Private& owner_;
        std::vector<quint64> ids_;
    };

    // Queues, on each presenter's queue, the calls that `callsFor` gives for the presenter's directory.
    void tellPresenters(const std::function<std::vector<PresenterCall>(const QString& directory)>& callsFor) {
        QMutexLocker lock(&presentersMutex);
        for (const std::shared_ptr<Registration>& registration : registrations) {
            // The directory is asked for at each change, so a presenter may move its path while
            // registered. It is normalized like the changed path, as the comparison is plain text.
            std::vector<PresenterCall> calls = callsFor(normalized(registration->presenter->presentedItemPath()));
            if (calls.empty())
                continue;
            OperationQueue* queue = registration->presenter->presentedItemOperationQueue();
            if (!queue)
                continue;
            // The operation shares ownership of the registration, so it can still find the flag
            // cleared after the presenter was removed, and then touches no presenter.
            queue->addOperation([registration, calls = std::move(calls)] { registration->deliver(calls); });
        }
    }

    // For a presenter of "/a/b", deleting "/a/b/c" is a subitem deletion, while deleting "/a/b" or
    // "/a" takes the presented directory itself. Deleting "/a/bc" tells it nothing.
    void tellDeletionStarts(const QString& path) {
        tellPresenters([&path](const QString& directory) -> std::vector<PresenterCall> {
            if (isBelow(path, directory))
                return {[path](FilePresenter* p) { p->accommodatePresentedSubitemDeletion(path); }};
            if (overlaps(path, directory))
                return {[](FilePresenter* p) { p->accommodatePresentedItemDeletion(); }};
            return {};
        });
    }

    void tellChange(const QString& path, bool appeared) {
        tellPresenters([&path, appeared](const QString& directory) -> std::vector<PresenterCall> {
            if (!isBelow(path, directory))
                return {};
            // Both calls go into one operation, which keeps them in this order on a queue that
            // runs several operations at once.
            if (appeared)
                return {[path](FilePresenter* p) { p->presentedSubitemDidAppear(path); },
                        [path](FilePresenter* p) { p->presentedSubitemDidChange(path); }};
            return {[path](FilePresenter* p) { p->presentedSubitemDidChange(path); }};
        });
    }

    // Runs `accessor` holding `accesses`, then tells of a change at `target` when it reports one or when `target`
    // came into or went out of existence. A deletion is announced before it starts.
    void changeUnderLocks(const std::vector<Access>& accesses, const QString& target, bool deletion,
                          const std::function<bool()>& accessor) {
        bool existed = false;
        bool exists = false;
        bool changed = false;
        {
            Locks locks(*this, accesses);
            // Looked up while the locks are held, so no other coordinated writer can slip in
            // between this and the second look and have its change counted as this one's.
            existed = existsAt(target);
            // Deleting a path that is not there announces nothing, though the deleter still runs.
            if (deletion && existed)
                tellDeletionStarts(target);
            changed = accessor();
            exists = existsAt(target);
        }
        // Outside the scope of the locks, so a presenter that reads the path at once need not wait
        // for this access. A writer that reports false but removed the file is still told of:
        // existed is true, exists false.
        if (changed || existed != exists)
            tellChange(target, !existed && exists);
    }

    // Moving "/x/f" to "/y/f" gives a presenter of "/" one move, one of "/x" a change of the old
    // path, and one of "/y" an appearance and a change, or just the change when the target was
    // there before.
    void tellMove(const QString& from, const QString& to, bool appeared) {
        tellPresenters([&from, &to, appeared](const QString& directory) -> std::vector<PresenterCall> {
            const bool holdsFrom = isBelow(from, directory);
            const bool holdsTo = isBelow(to, directory);
            if (holdsFrom && holdsTo)
                return {[from, to](FilePresenter* p) { p->presentedSubitemDidMove(from, to); }};
            if (holdsFrom)
                return {[from](FilePresenter* p) { p->presentedSubitemDidChange(from); }};
            if (holdsTo && appeared)
                return {[to](FilePresenter* p) { p->presentedSubitemDidAppear(to); },
                        [to](FilePresenter* p) { p->presentedSubitemDidChange(to); }};
            if (holdsTo)
                return {[to](FilePresenter* p) { p->presentedSubitemDidChange(to); }};
            return {};
        });
    }
};

namespace {

// Makes each path absolute and clean; false, with a message, when one of them is empty.
bool prepare(std::initializer_list<QString*> paths, QString* error) {
    // Rewrites the callers' strings in place and stops at the first empty one, before any lock is
    // taken.
    for (QString* path : paths) {
        *path = normalized(*path);
        if (path->isEmpty()) {
            if (error)
                *error = QStringLiteral("No file location was given to coordinate the access.");
            return false;
        }
    }
    return true;
}

} // namespace

FileCoordinator::FileCoordinator() : d(std::make_unique<Private>()) {}

FileCoordinator::~FileCoordinator() {
    // Swapped out under the mutex but deactivated after it is freed: a running callback may need
    // that mutex, for example to ask whether a presenter is registered, and waiting for it with
    // the mutex held would never end.
    std::vector<std::shared_ptr<Private::Registration>> registrations;
    {
        QMutexLocker lock(&d->presentersMutex);
        registrations.swap(d->registrations);
    }
    for (const auto& registration : registrations)
        registration->deactivate();
}

FileCoordinator& FileCoordinator::sharedInstance() {
    return sharedCoordinator.get();
}

void FileCoordinator::setSharedInstance(std::unique_ptr<FileCoordinator> coordinator) {
    sharedCoordinator.set(std::move(coordinator));
}

void FileCoordinator::addFilePresenter(FilePresenter* presenter) {
    if (!presenter)
        return;
    QMutexLocker lock(&d->presentersMutex);
    // A second registration would deliver each change twice, and one removal would leave the other
    // in place.
    if (d->registrationOf(presenter) != d->registrations.end())
        return;
    // Adding a removed presenter again makes a new registration, so messages still queued for the
    // old one stay dropped.
    auto registration = std::make_shared<Private::Registration>();
    registration->presenter = presenter;
    d->registrations.push_back(std::move(registration));
}

void FileCoordinator::removeFilePresenter(FilePresenter* presenter) {
    std::shared_ptr<Private::Registration> removed;
    {
        QMutexLocker lock(&d->presentersMutex);
        const auto it = d->registrationOf(presenter);
        if (it == d->registrations.end())
            return;
        // This copy keeps the registration alive after the erase, so the wait for its callbacks
        // can happen without presentersMutex.
        removed = *it;
        d->registrations.erase(it);
    }
    removed->deactivate();
}

bool FileCoordinator::isFilePresenterRegistered(const FilePresenter* presenter) const {
    QMutexLocker lock(&d->presentersMutex);
    return d->registrationOf(presenter) != d->registrations.end();
}

bool FileCoordinator::coordinateReading(const QString& path, const std::function<void(const QString&)>& reader,
                                        QString* error) {
    QString target = path;
    if (!prepare({&target}, error))
        return false;
    // Held until the function returns, so the reader runs inside it. Reads tell presenters
    // nothing.
    Private::Locks locks(*d, {{target, false}});
    if (reader)
        reader(target);
    return true;
}

bool FileCoordinator::coordinateWriting(const QString& path, const std::function<bool(const QString&)>& writer,
                                        QString* error) {
    QString target = path;
    if (!prepare({&target}, error))
        return false;
    // A missing writer counts as no change. The writer's answer decides only what presenters hear;
    // the return value says that the access was granted.
    d->changeUnderLocks({{target, true}}, target, false, [&] { return writer && writer(target); });
    return true;
}

bool FileCoordinator::coordinateDeleting(const QString& path, const std::function<bool(const QString&)>& deleter,
                                         QString* error) {
    QString target = path;
    if (!prepare({&target}, error))
        return false;
    d->changeUnderLocks({{target, true}}, target, true, [&] { return deleter && deleter(target); });
    return true;
}

bool FileCoordinator::coordinateMoving(const QString& from, const QString& to,
                                       const std::function<bool(const QString&, const QString&)>& mover,
                                       QString* error) {
    QString source = from;
    QString target = to;
    if (!prepare({&source, &target}, error))
        return false;
    bool targetExisted = false;
    bool targetExists = false;
    bool changed = false;
    {
        // One request for both paths, so neither is held while waiting for the other. They may
        // overlap, since the accesses of one request are not checked against each other.
        Private::Locks locks(*d, {{source, true}, {target, true}});
        const bool sourceExisted = existsAt(source);
        targetExisted = existsAt(target);
        changed = mover && mover(source, target);
        targetExists = existsAt(target);
        // A mover that reports false after creating the target or removing the source is still
        // told of, as either end changed its existence.
        changed = changed || targetExisted != targetExists || sourceExisted != existsAt(source);
    }
    if (changed)
        d->tellMove(source, target, !targetExisted && targetExists);
    return true;
}

bool FileCoordinator::coordinateCopying(const QString& from, const QString& to,
                                        const std::function<bool(const QString&, const QString&)>& copier,
                                        QString* error) {
    QString source = from;
    QString target = to;
    if (!prepare({&source, &target}, error))
        return false;
    // The source is only read, so several copies from it can run side by side. Existence is
    // watched at the target alone, and presenters hear of that path.
    d->changeUnderLocks({{source, false}, {target, true}}, target, false,
                        [&] { return copier && copier(source, target); });
    return true;
}
