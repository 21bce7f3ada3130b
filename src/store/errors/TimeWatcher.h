#pragma once

#include <QDateTime>
#include <QString>

// A stopwatch for timing lines in the log. Switched off unless diagnostics turn it on: a watcher obtained while
// it is off does nothing.
class TimeWatcher {
public:
    [[nodiscard]] static TimeWatcher timeWatcherInContext(const QString& context);
    static void setEnabled(bool enabled);
    [[nodiscard]] static bool isEnabled();

    void initTimeWatcherInContext(const QString& context);
    // Logs "<context>: <step>: <seconds since start>-<seconds since last line>".
    void logTimeSinceLastLogWithStep(const QString& step);

    [[nodiscard]] bool isActive() const { return active_; }
    [[nodiscard]] const QDateTime& startTime() const { return startTime_; }
    [[nodiscard]] const QDateTime& lastLogTime() const { return lastLogTime_; }
    [[nodiscard]] const QString& context() const { return context_; }

private:
    bool active_ = false;
    QDateTime startTime_;
    QDateTime lastLogTime_;
    QString context_;
};
