/*
 * Checks how coordinated file accesses wait for one another and how presenters hear of the
 * changes. A test passes an accessor to the coordinator, which runs it once no conflicting access
 * is in the way and then tells the registered presenters on their own queues. RecordingPresenter
 * turns those callbacks into lines of text, and its events() drains the queue first, so a test can
 * read them right after a write. HeldAccess parks one access on another thread so that a second
 * can be tried against it. A presenter has to be removed before it is destroyed, since the
 * coordinator outlives it in these tests.
 */
#include "common/TestSupport.h"

#include "platform/FileCoordinator.h"
#include "platform/OperationQueue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

// Readable failure messages for texts and lists of texts.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Records what it is told, as "<event> <path relative to the test root>". Its queue runs one callback at a time so
// that the order of events is stable.
class RecordingPresenter : public FilePresenter {
public:
    // directory_ is built from the member root_, because the parameter has been moved from by
    // then; this works as root_ is declared, and so initialised, first.
    RecordingPresenter(QString root, const QString& directory)
        : root_(std::move(root)), directory_(root_ + QLatin1Char('/') + directory), queue_(QStringLiteral("q"), 1) {}

    QString presentedItemPath() const override { return directory_; }
    OperationQueue* presentedItemOperationQueue() const override { return &queue_; }
    void presentedSubitemDidChange(const QString& path) override { record(QStringLiteral("change ") + relative(path)); }
    void presentedSubitemDidAppear(const QString& path) override { record(QStringLiteral("appear ") + relative(path)); }
    void presentedSubitemDidMove(const QString& from, const QString& to) override {
        record(QStringLiteral("move ") + relative(from) + QStringLiteral(" > ") + relative(to));
    }
    void accommodatePresentedSubitemDeletion(const QString& path) override {
        record(QStringLiteral("deleting ") + relative(path));
    }
    void accommodatePresentedItemDeletion() override { record(QStringLiteral("deleting itself")); }

    OperationQueue& queue() { return queue_; }
    // Waits before it takes the mutex. The other way round, a callback would block on the mutex in
    // record() while this thread waited for that callback.
    QStringList events() {
        queue_.waitUntilAllOperationsAreFinished();
        QMutexLocker lock(&mutex_);
        return events_;
    }
    // Does not wait for the queue, so call events() first; with nothing recorded yet the answer is
    // true.
    bool onlyOffTheMainThread() {
        QMutexLocker lock(&mutex_);
        return !calledOnMainThread_;
    }

private:
    QString relative(const QString& path) const { return QDir(root_).relativeFilePath(path); }
    // Runs on the queue's thread, hence the lock. The flag sticks once set, so a single call on
    // the main thread is enough to fail the check. A QCoreApplication must exist.
    void record(const QString& event) {
        QMutexLocker lock(&mutex_);
        events_ << event;
        calledOnMainThread_ = calledOnMainThread_ || QThread::currentThread() == QCoreApplication::instance()->thread();
    }

    QString root_;
    QString directory_;
    // Mutable because the const accessor of the interface hands out a pointer through which the
    // queue can be changed.
    mutable OperationQueue queue_;
    QMutex mutex_;
    QStringList events_;
    bool calledOnMainThread_ = false;
};

// Creates the parent directories first. A short write counts as a failure, and a parent that could
// not be created shows when the file fails to open.
bool writeFile(const QString& path, const QByteArray& content = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Directories and files need different calls. A missing path is no directory, so it goes to
// QFile::remove, which answers false.
bool removeAll(const QString& path) {
    QFileInfo info(path);
    return info.isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
}

// QFile::rename does not overwrite an existing target; the case of the failed move relies on that.
bool moveFile(const QString& from, const QString& to) {
    return QFile::rename(from, to);
}

bool copyFile(const QString& from, const QString& to) {
    return QFile::copy(from, to);
}

// A temporary directory with a coordinator of its own, so that tests share neither files nor
// presenters. The coordinator is declared last and therefore goes before the directory is removed.
struct Tree {
    QTemporaryDir dir;
    FileCoordinator coordinator;

    QString path(const QString& relative) const { return dir.filePath(relative); }

    // Goes through the coordinator, so presenters hear of it, unlike a bare writeFile(). The check
    // is that access was granted; the writer's own result does not count.
    void write(const QString& relative) {
        EXPECT_TRUE(coordinator.coordinateWriting(path(relative), [](const QString& p) { return writeFile(p); }));
    }
};

// Holds an access on a thread of its own until released.
class HeldAccess {
public:
    // Returns once the thread is inside the access, so the caller can rely on it being held. The
    // given function must run `inside` from its accessor; if it never did, this constructor would
    // wait forever.
    explicit HeldAccess(const std::function<void(const std::function<void()>& inside)>& coordinate)
        : thread_([this, coordinate] {
              coordinate([this] {
                  entered_.release();
                  gate_.acquire();
              });
          }) {
        entered_.acquire();
    }
    // The gate has to open before the join, otherwise the thread would stay parked and the join
    // would not return.
    ~HeldAccess() {
        release();
        thread_.join();
    }
    // May be called more than once: the exchange lets the first call through, so the destructor
    // can follow an explicit release without adding a second permit.
    void release() {
        if (!released_.exchange(true))
            gate_.release();
    }

private:
    QSemaphore entered_;
    QSemaphore gate_;
    std::atomic<bool> released_{false};
    // Declared last because the thread starts during initialisation and uses the semaphores at
    // once.
    std::thread thread_;
};

// Moves and copies appear twice, so that either end can be the path under test.
enum class Kind { Read, Write, Delete, MoveFrom, MoveTo, CopyFrom, CopyTo };

// Runs one coordinated access of the given kind on `path` (a move or copy uses `other` for its second path).
void coordinate(FileCoordinator& coordinator, Kind kind, const QString& path, const QString& other,
                const std::function<void()>& inside) {
    // Being granted is separate from what the accessor answers: the writing kinds below answer
    // false and the access still counts as granted.
    bool granted = false;
    switch (kind) {
    case Kind::Read:
        granted = coordinator.coordinateReading(path, [&](const QString&) { inside(); });
        break;
    case Kind::Write:
        // The comma runs the body and then answers false, "nothing changed", so no file is needed
        // on disk.
        granted = coordinator.coordinateWriting(path, [&](const QString&) { return inside(), false; });
        break;
    case Kind::Delete:
        granted = coordinator.coordinateDeleting(path, [&](const QString&) { return inside(), false; });
        break;
    case Kind::MoveFrom:
    case Kind::MoveTo: {
        // MoveFrom puts `path` at the source and `other` at the target; MoveTo swaps them.
        const bool from = kind == Kind::MoveFrom;
        granted = coordinator.coordinateMoving(from ? path : other, from ? other : path,
                                               [&](const QString&, const QString&) { return inside(), false; });
        break;
    }
    case Kind::CopyFrom:
    case Kind::CopyTo: {
        const bool from = kind == Kind::CopyFrom;
        granted = coordinator.coordinateCopying(from ? path : other, from ? other : path,
                                                [&](const QString&, const QString&) { return inside(), false; });
        break;
    }
    }
    EXPECT_TRUE(granted);
}

} // namespace

TEST(FileCoordinator, PresenterHearsOfCoordinatedWritesBelowItsDirectoryOnly) {
    Tree tree;
    RecordingPresenter presenter(tree.dir.path(), QStringLiteral("iCloud1"));
    tree.coordinator.addFilePresenter(&presenter);
    // The first two lie below the presented directory and are heard. By the time the third is
    // written it exists as a directory, so the writer cannot open it, yet the access is granted.
    // "iCloud10" and "iCloud" catch a comparison by bare text instead of by whole path parts.
    const QStringList written{QStringLiteral("iCloud1/RootUserDocument/c_A/category-info.plist"),
                              QStringLiteral("iCloud1/RootUserDocument/c_A/i_B/item-info.plist"),
                              QStringLiteral("iCloud1"),           // the presented directory itself
                              QStringLiteral("iCloud10/c_A/file"), // a sibling whose name starts alike
                              QStringLiteral("iCloud"),
                              QStringLiteral("other/iCloud1/file")};
    for (const QString& path : written)
        tree.write(path);

    // A new file is told twice, first as appearing and then as changed.
    EXPECT_EQ(presenter.events(),
              (QStringList{QStringLiteral("appear iCloud1/RootUserDocument/c_A/category-info.plist"),
                           QStringLiteral("change iCloud1/RootUserDocument/c_A/category-info.plist"),
                           QStringLiteral("appear iCloud1/RootUserDocument/c_A/i_B/item-info.plist"),
                           QStringLiteral("change iCloud1/RootUserDocument/c_A/i_B/item-info.plist")}));
    // Asked after events(), when the callbacks have run.
    EXPECT_TRUE(presenter.onlyOffTheMainThread());
    tree.coordinator.removeFilePresenter(&presenter);
}

TEST(FileCoordinator, PresenterHearsOfItsOwnWrites) {
    Tree tree;
    // Writes a second file of its own tree when it hears of the first, as a store does when it reacts to a change.
    struct WritingPresenter : RecordingPresenter {
        // The tree is kept because the callback writes through the same coordinator that is
        // calling it.
        WritingPresenter(Tree& tree) : RecordingPresenter(tree.dir.path(), QStringLiteral("store")), tree_(tree) {}
        void presentedSubitemDidChange(const QString& path) override {
            // Recorded before the second write, so the line for "first" comes before those for
            // "second". The test on the name ends the chain; without it the change of "second"
            // would cause yet another write.
            RecordingPresenter::presentedSubitemDidChange(path);
            if (path.endsWith(QStringLiteral("/first")))
                tree_.write(QStringLiteral("store/second"));
        }
        Tree& tree_;
    } presenter(tree);
    tree.coordinator.addFilePresenter(&presenter);
    tree.write(QStringLiteral("store/first"));
    // The second write is started from within a callback and queues callbacks of its own, so the
    // test polls until all four lines are there.
    ASSERT_TRUE(testsupport::waitUntil([&] { return presenter.events().size() == 4; }));
    EXPECT_EQ(presenter.events(),
              (QStringList{QStringLiteral("appear store/first"), QStringLiteral("change store/first"),
                           QStringLiteral("appear store/second"), QStringLiteral("change store/second")}));
    tree.coordinator.removeFilePresenter(&presenter);
}

TEST(FileCoordinator, EachKindOfChangeIsToldAsItHappened) {
    struct Case {
        const char* label;
        QStringList existing; // files present before
        // Gets the coordinator and a function that turns a path such as "s/a" into one inside the
        // tree; answers whether the access was granted.
        std::function<bool(FileCoordinator&, const std::function<QString(const char*)>&)> access;
        QStringList events;
    };
    // A deletion is told before it happens and as a change afterwards, except that losing the
    // presented directory itself gives one line. A move is told as a move when both ends lie
    // inside; leaving looks like a change of the source, arriving like a new file. A copy leaves
    // its source alone, so copying out is silent.
    const std::vector<Case> cases{
        {"rewrite of an existing file",
         {"s/a"},
         [](FileCoordinator& c, const auto& p) {
             return c.coordinateWriting(p("s/a"), [](const QString& f) { return writeFile(f); });
         },
         {"change s/a"}},
        {"writer that changes nothing",
         {"s/a"},
         [](FileCoordinator& c, const auto& p) {
             return c.coordinateWriting(p("s/a"), [](const QString&) { return false; });
         },
         {}},
        {"failed writer that still removed the file",
         {"s/a"},
         [](FileCoordinator& c, const auto& p) {
             // The writer answers false but the file is gone, and the change is still told: the
             // answer alone does not decide.
             return c.coordinateWriting(p("s/a"), [](const QString& f) { return QFile::remove(f), false; });
         },
         {"change s/a"}},
        {"deletion",
         {"s/d/a"},
         [](FileCoordinator& c, const auto& p) { return c.coordinateDeleting(p("s/d"), removeAll); },
         {"deleting s/d", "change s/d"}},
        {"deletion of something missing",
         {},
         [](FileCoordinator& c, const auto& p) { return c.coordinateDeleting(p("s/none"), removeAll); },
         {}},
        {"deletion of the presented directory",
         {"s/a"},
         [](FileCoordinator& c, const auto& p) { return c.coordinateDeleting(p("s"), removeAll); },
         {"deleting itself"}},
        {"move inside",
         {"s/a"},
         [](FileCoordinator& c, const auto& p) { return c.coordinateMoving(p("s/a"), p("s/b"), moveFile); },
         {"move s/a > s/b"}},
        {"move out",
         {"s/a"},
         [](FileCoordinator& c, const auto& p) { return c.coordinateMoving(p("s/a"), p("out"), moveFile); },
         {"change s/a"}},
        {"move in",
         {"out"},
         [](FileCoordinator& c, const auto& p) { return c.coordinateMoving(p("out"), p("s/a"), moveFile); },
         {"appear s/a", "change s/a"}},
        {"failed move onto an existing file",
         {"s/a", "s/b"},
         [](FileCoordinator& c, const auto& p) { return c.coordinateMoving(p("s/a"), p("s/b"), moveFile); },
         {}},
        {"copy in",
         {"out"},
         [](FileCoordinator& c, const auto& p) { return c.coordinateCopying(p("out"), p("s/a"), copyFile); },
         {"appear s/a", "change s/a"}},
        {"copy out",
         {"s/a"},
         [](FileCoordinator& c, const auto& p) { return c.coordinateCopying(p("s/a"), p("out"), copyFile); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Tree tree;
        // Made even when no file exists in it, because a move or copy into "s" does not create the
        // parent directory.
        ASSERT_TRUE(QDir().mkpath(tree.path(QStringLiteral("s"))));
        // Written without the coordinator and before the presenter is added, so the set-up leaves
        // no events.
        for (const QString& file : c.existing)
            ASSERT_TRUE(writeFile(tree.path(file)));
        RecordingPresenter presenter(tree.dir.path(), QStringLiteral("s"));
        tree.coordinator.addFilePresenter(&presenter);
        // Holds for the failing accessors too, since the result says that access was granted, not
        // that the change succeeded.
        EXPECT_TRUE(c.access(tree.coordinator, [&tree](const char* p) { return tree.path(QString::fromUtf8(p)); }));
        EXPECT_EQ(presenter.events(), c.events);
        tree.coordinator.removeFilePresenter(&presenter);
    }
}

TEST(FileCoordinator, PresenterWithASuspendedQueueHearsWhenItResumes) {
    Tree tree;
    RecordingPresenter presenter(tree.dir.path(), QStringLiteral("store"));
    tree.coordinator.addFilePresenter(&presenter);
    // Suspended before the write, so that nothing can be delivered in between.
    presenter.queue().setSuspended(true);
    tree.write(QStringLiteral("store/c_A/category-info.plist")); // does not wait for the presenter
    // One operation although two events follow: "appear" and "change" travel together.
    EXPECT_EQ(presenter.queue().operationCount(), 1);
    // events() waits for the queue, so this relies on the wait coming back while the queue is
    // suspended.
    EXPECT_TRUE(presenter.events().isEmpty());

    presenter.queue().setSuspended(false);
    EXPECT_EQ(presenter.events(), (QStringList{QStringLiteral("appear store/c_A/category-info.plist"),
                                               QStringLiteral("change store/c_A/category-info.plist")}));
    tree.coordinator.removeFilePresenter(&presenter);
}

TEST(FileCoordinator, RemovedPresenterHearsNothingMore) {
    Tree tree;
    RecordingPresenter presenter(tree.dir.path(), QStringLiteral("store"));
    tree.coordinator.addFilePresenter(&presenter);
    tree.coordinator.addFilePresenter(&presenter); // twice is once
    EXPECT_TRUE(tree.coordinator.isFilePresenterRegistered(&presenter));
    presenter.queue().setSuspended(true);
    tree.write(QStringLiteral("store/before-removal"));
    // Comes back although the queued change cannot run: removal does not wait for callbacks that
    // have not started.
    tree.coordinator.removeFilePresenter(&presenter);
    EXPECT_FALSE(tree.coordinator.isFilePresenterRegistered(&presenter));
    tree.write(QStringLiteral("store/after-removal"));
    EXPECT_EQ(presenter.queue().operationCount(), 1); // only the change told before the removal

    presenter.queue().setSuspended(false);
    EXPECT_TRUE(presenter.events().isEmpty()); // ... and it is dropped
}

TEST(FileCoordinator, RemovingAPresenterWaitsForItsRunningCallback) {
    Tree tree;
    // Stays inside its callback until the gate opens. The override records nothing, so events()
    // would show just the appearance.
    struct SlowPresenter : RecordingPresenter {
        using RecordingPresenter::RecordingPresenter;
        QSemaphore entered;
        QSemaphore gate;
        std::atomic<bool> finished{false};
        void presentedSubitemDidChange(const QString&) override {
            entered.release();
            gate.acquire();
            finished = true;
        }
    } presenter(tree.dir.path(), QStringLiteral("store"));
    tree.coordinator.addFilePresenter(&presenter);
    // Must run before the wait below, and does not itself wait for the callback.
    tree.write(QStringLiteral("store/a"));
    // From here on the callback is surely running, which is the situation under test.
    presenter.entered.acquire();

    std::atomic<bool> removed{false};
    // Removal is expected to block, so it gets its own thread and this one stays free to open the
    // gate.
    std::thread remover([&] {
        tree.coordinator.removeFilePresenter(&presenter);
        removed = true;
    });
    // Gives a removal that does not wait time to show itself. A slow machine cannot make the next
    // check fail wrongly, since the gate is still closed.
    QThread::msleep(20);
    EXPECT_FALSE(removed);
    presenter.gate.release();
    // `finished` is set before the callback ends, so once removal has returned it must be true.
    remover.join();
    EXPECT_TRUE(presenter.finished);
}

TEST(FileCoordinator, ConflictingAccessesWaitAndOthersRunTogether) {
    struct Case {
        const char* label;
        Kind first;
        QString firstPath;
        Kind second;
        QString secondPath;
        bool waits;
    };
    // Two accesses conflict when their paths are equal or one lies below the other, and at least
    // one of them is more than a read. Both ends of a move count as writing; a copy reads its
    // source and writes its target. "d/f" and "d/f1" share letters but no path part, so they run
    // together.
    const std::vector<Case> cases{
        {"two readers", Kind::Read, "d/f", Kind::Read, "d/f", false},
        {"reader then writer", Kind::Read, "d/f", Kind::Write, "d/f", true},
        {"writer then reader", Kind::Write, "d/f", Kind::Read, "d/f", true},
        {"two writers", Kind::Write, "d/f", Kind::Write, "d/f", true},
        {"writer of a directory, reader below it", Kind::Write, "d", Kind::Read, "d/f", true},
        {"deleter of a directory, writer below it", Kind::Delete, "d", Kind::Write, "d/e/f", true},
        {"reader below, writer of the directory", Kind::Read, "d/e/f", Kind::Write, "d", true},
        {"writers of sibling files", Kind::Write, "d/f", Kind::Write, "d/g", false},
        {"writer of a name that only starts alike", Kind::Write, "d/f", Kind::Write, "d/f1", false},
        {"mover holds its source", Kind::MoveFrom, "d/f", Kind::Read, "d/f", true},
        {"mover holds its target", Kind::MoveTo, "d/f", Kind::Read, "d/f", true},
        {"copier shares its source with readers", Kind::CopyFrom, "d/f", Kind::Read, "d/f", false},
        {"copier holds its target", Kind::CopyTo, "d/f", Kind::Read, "d/f", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Tree tree;
        // The second paths of moves and copies differ between the two accesses, so that any
        // waiting comes from the path under test.
        const QString other = tree.path(QStringLiteral("elsewhere/x"));
        const QString otherSecond = tree.path(QStringLiteral("elsewhere/y"));
        auto held = std::make_unique<HeldAccess>([&](const std::function<void()>& inside) {
            coordinate(tree.coordinator, c.first, tree.path(c.firstPath), other, inside);
        });
        std::atomic<bool> ran{false};
        std::thread second([&] {
            coordinate(tree.coordinator, c.second, tree.path(c.secondPath), otherSecond, [&ran] { ran = true; });
        });
        // A waiting access must still be out after 30 ms and get in after the release. One that
        // does not wait has to finish while the first is still held, which proves that the two
        // overlap.
        if (c.waits) {
            QThread::msleep(30);
            EXPECT_FALSE(ran);
            held->release();
        } else {
            EXPECT_TRUE(testsupport::waitUntil([&ran] { return ran.load(); }));
        }
        // Joined inside the loop, because the thread uses this round's tree and case.
        second.join();
        EXPECT_TRUE(ran);
    }
}

TEST(FileCoordinator, WaitingWriterIsNotStarvedByLaterReaders) {
    Tree tree;
    const QString file = tree.path(QStringLiteral("f"));
    // Held by pointer so that reset() further down lets the reader go and joins its thread.
    auto reader = std::make_unique<HeldAccess>([&](const std::function<void()>& inside) {
        EXPECT_TRUE(tree.coordinator.coordinateReading(file, [&](const QString&) { inside(); }));
    });
    QMutex orderMutex;
    QStringList order;
    // Called from two threads, hence the mutex; the list shows who was let in first.
    const auto note = [&](const QString& what) {
        QMutexLocker lock(&orderMutex);
        order << what;
    };
    std::thread writer([&] {
        EXPECT_TRUE(tree.coordinator.coordinateWriting(file, [&](const QString&) { return note("writer"), false; }));
    });
    QThread::msleep(100); // lets the writer come to wait for the first reader
    std::thread laterReader(
        [&] { EXPECT_TRUE(tree.coordinator.coordinateReading(file, [&](const QString&) { note("later reader"); })); });
    QThread::msleep(20);
    {
        QMutexLocker lock(&orderMutex);
        EXPECT_TRUE(order.isEmpty()); // the later reader queues behind the writer
    }
    reader.reset();
    writer.join();
    laterReader.join();
    // If a later reader could join the first one, it would be noted before the writer, and a
    // steady flow of readers could keep the writer out.
    EXPECT_EQ(order, (QStringList{QStringLiteral("writer"), QStringLiteral("later reader")}));
}

// Reading a directory and writing below it conflict between threads, as the table above shows. On
// one thread the outer access cannot end before the inner one has run, so waiting would last
// forever.
TEST(FileCoordinator, NestedCoordinationOnOneThreadDoesNotWaitForItself) {
    Tree tree;
    const QString dir = tree.path(QStringLiteral("store"));
    bool innermost = false;
    EXPECT_TRUE(tree.coordinator.coordinateReading(dir, [&](const QString&) {
        EXPECT_TRUE(tree.coordinator.coordinateWriting(dir + QStringLiteral("/f"), [&](const QString& f) {
            EXPECT_TRUE(
                tree.coordinator.coordinateMoving(f, dir + QStringLiteral("/g"), [&](const QString&, const QString&) {
                    // Set in the third level, so it proves that all three accessors ran.
                    innermost = true;
                    return false;
                }));
            return false;
        }));
    }));
    EXPECT_TRUE(innermost);
}

// If a move took its source first and then its target, one thread could hold "a" and wait for "b"
// while the other held "b" and waited for "a". Such a deadlock would show as a join that does not
// return.
TEST(FileCoordinator, OppositeMovesDoNotDeadlock) {
    Tree tree;
    const QString a = tree.path(QStringLiteral("a"));
    const QString b = tree.path(QStringLiteral("b"));
    const auto mover = [&](const QString& from, const QString& to) {
        for (int i = 0; i < 300; ++i)
            EXPECT_TRUE(tree.coordinator.coordinateMoving(from, to, [](const QString&, const QString&) {
                // Gives the other thread a turn while the access is held, so that the moves meet
                // more often in the 300 rounds. No file is touched.
                QThread::yieldCurrentThread();
                return false;
            }));
    };
    std::thread forth(mover, a, b);
    std::thread back(mover, b, a);
    forth.join();
    back.join();
}

TEST(FileCoordinator, AnEmptyPathIsRefusedWithoutRunningTheAccessor) {
    FileCoordinator coordinator;
    bool ran = false;
    QString error;
    // The accessor's assignment both marks that it ran and answers true, so a wrongly admitted
    // call would show in the result and in the flag.
    EXPECT_FALSE(coordinator.coordinateWriting(
        QString(), [&](const QString&) { return ran = true; }, &error));
    EXPECT_FALSE(error.isEmpty());
    // One empty path is enough to refuse a move, and the error text may be left out.
    EXPECT_FALSE(coordinator.coordinateMoving(QStringLiteral("/tmp/x"), QString(),
                                              [&](const QString&, const QString&) { return ran = true; }));
    EXPECT_FALSE(ran);
}

TEST(FileCoordinator, SharedInstanceCanBeReplaced) {
    auto replacement = std::make_unique<FileCoordinator>();
    // Taken before the move, after which `replacement` is null.
    FileCoordinator* expected = replacement.get();
    FileCoordinator::setSharedInstance(std::move(replacement));
    EXPECT_EQ(&FileCoordinator::sharedInstance(), expected);
    // Gives up the replacement so that it does not stay behind for other tests.
    FileCoordinator::setSharedInstance(nullptr);
}
