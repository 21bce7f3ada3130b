#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class CategoryInteractionController;

// Raises the application's busy flag (and its mask) while it lives and lowers it once when it goes, whatever path
// the work took.
class BusyFlagGuard {
public:
    explicit BusyFlagGuard(std::function<void(bool busy)> setBusy);
    ~BusyFlagGuard();
    BusyFlagGuard(const BusyFlagGuard&) = delete;
    BusyFlagGuard& operator=(const BusyFlagGuard&) = delete;

private:
    std::function<void(bool)> setBusy_;
};

// Moves the categories the user picked into the cloud store, one after another, on the main thread. While it runs
// the busy flag is up and the stores involved do not refresh their category lists. It ends when every move has
// reported back, or at the time-out when some move never does, so the application is never left busy.
class CategoryMoveWorker : public QObject {
    Q_OBJECT
public:
    using CatICPtr = std::shared_ptr<CategoryInteractionController>;
    struct Ports {
        // Starts moving one category into the target store; `done` runs once, on the main thread, with the result.
        std::function<void(const CatICPtr& category, std::function<void(bool ok)> done)> moveCategory;
        // Forbids (false) or allows again (true) the category-list refresh of the stores and the target's
        // following of its folder.
        std::function<void(bool allowed)> setRefreshAllowed;
        std::function<void(bool busy)> setBusy;
    };
    struct Timing {
        int spacingMs = 500;    // between two moves
        int settleMs = 1000;    // after the last move reported back
        int timeoutMs = 120000; // from the start of the last move
    };

    CategoryMoveWorker(Ports ports, Timing timing, QObject* parent = nullptr);
    CategoryMoveWorker(Ports ports, QObject* parent = nullptr)
        : CategoryMoveWorker(std::move(ports), Timing{}, parent) {}
    ~CategoryMoveWorker() override;

    // Starts the moves; false when a run is already going or there is nothing to move.
    bool start(QList<CatICPtr> categories);
    [[nodiscard]] bool isRunning() const { return busy_.has_value(); }
    [[nodiscard]] int finishedCount() const { return finished_; }

signals:
    // Once per run: how many moves succeeded, how many failed, and whether the time-out ended the wait.
    void finished(int moved, int failed, bool timedOut);

private:
    void startNext();
    void oneDone(quint64 run, bool ok);
    void allReported();
    void finish(bool timedOut);

    Ports ports_;
    Timing timing_;
    QList<CatICPtr> categories_;
    int next_ = 0;
    int finished_ = 0;
    int moved_ = 0;
    quint64 run_ = 0;
    std::optional<BusyFlagGuard> busy_;
    QTimer spacing_;
    QTimer settle_;
    QTimer timeout_;
};
