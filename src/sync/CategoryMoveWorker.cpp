/*
 * Starts asynchronous moves at a fixed spacing and gathers their reports. startNext() hands one
 * category to the moveCategory port and arms the spacing timer, or the time-out after the last
 * one. oneDone() counts the reports, and once all are in, allReported() replaces the time-out with
 * a settling delay. Both endings go through finish(), which lifts the refresh ban and the busy
 * flag before it announces the result.
 */
#include "sync/CategoryMoveWorker.h"

#include "platform/NotificationCenter.h"

#include <QPointer>

BusyFlagGuard::BusyFlagGuard(std::function<void(bool busy)> setBusy) : setBusy_(std::move(setBusy)) {
    if (setBusy_)
        setBusy_(true);
}

BusyFlagGuard::~BusyFlagGuard() {
    if (setBusy_)
        setBusy_(false);
}

CategoryMoveWorker::CategoryMoveWorker(Ports ports, Timing timing, QObject* parent)
    : QObject(parent), ports_(std::move(ports)), timing_(timing) {
    for (QTimer* timer : {&spacing_, &settle_, &timeout_})
        timer->setSingleShot(true);
    spacing_.setInterval(timing_.spacingMs);
    settle_.setInterval(timing_.settleMs);
    timeout_.setInterval(timing_.timeoutMs);
    connect(&spacing_, &QTimer::timeout, this, &CategoryMoveWorker::startNext);
    connect(&settle_, &QTimer::timeout, this, [this] { finish(false); });
    connect(&timeout_, &QTimer::timeout, this, [this] { finish(true); });
}

CategoryMoveWorker::~CategoryMoveWorker() {
    // Destroyed mid-run (the sheet went away): the stores refresh again and the guard lowers the busy flag.
    if (busy_ && ports_.setRefreshAllowed)
        ports_.setRefreshAllowed(true);
}

bool CategoryMoveWorker::start(QList<CatICPtr> categories) {
    if (busy_ || categories.isEmpty() || !ports_.moveCategory)
        return false;
    ++run_;
    categories_ = std::move(categories);
    next_ = 0;
    finished_ = 0;
    moved_ = 0;
    // The guard doubles as the running state: filling it raises the flag, and resetting or
    // destroying it lowers the flag.
    busy_.emplace(ports_.setBusy);
    if (ports_.setRefreshAllowed)
        ports_.setRefreshAllowed(false);
    startNext();
    return true;
}

void CategoryMoveWorker::startNext() {
    if (!busy_ || next_ >= categories_.size())
        return;
    const CatICPtr category = categories_.at(next_++);
    // Armed before the port is called, so that a report made within the call can still stop the
    // time-out. The next move does not wait for this one's report, so slow moves overlap.
    if (next_ == categories_.size())
        timeout_.start();
    else
        spacing_.start();
    // A report that comes after the run ended (time-out) or after the worker went is ignored.
    QPointer<CategoryMoveWorker> self(this);
    const quint64 run = run_;
    ports_.moveCategory(category, [self, run](bool ok) {
        if (self)
            self->oneDone(run, ok);
    });
}

void CategoryMoveWorker::oneDone(quint64 run, bool ok) {
    if (run != run_ || !busy_)
        return;
    ++finished_;
    if (ok)
        ++moved_;
    if (finished_ == categories_.size())
        allReported();
}

void CategoryMoveWorker::allReported() {
    timeout_.stop();
    settle_.start();
}

void CategoryMoveWorker::finish(bool timedOut) {
    if (!busy_)
        return;
    spacing_.stop();
    settle_.stop();
    timeout_.stop();
    // A new run number makes reports still outstanding from this run stale, so they cannot be
    // counted in the next one.
    ++run_;
    if (ports_.setRefreshAllowed)
        ports_.setRefreshAllowed(true);
    busy_.reset();
    // Copied before the post, because an observer may start a new run, which resets the counters.
    const int moved = moved_;
    // Moves that never reported are in neither number: of 5 moves with 3 successes, 1 failure and
    // 1 silent, the signal carries 3, 1 and true.
    const int failed = finished_ - moved_;
    NotificationCenter::defaultCenter().post(QStringLiteral("REFRESH_DB"));
    emit finished(moved, failed, timedOut);
}
