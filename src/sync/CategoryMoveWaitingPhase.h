#pragma once

#include "platform/NotificationCenter.h"

#include <QObject>
#include <QString>
#include <QTimer>

// The first phase of the move-to-cloud sheet: when the cloud already holds item files that this computer does not
// have yet, the sheet waits until as many have arrived as were counted, or until the user skips (possible after a
// delay). Arrivals are the "…ItemDownloaded" notifications of the cloud being activated; main thread only.
class CategoryMoveWaitingPhase : public QObject {
    Q_OBJECT
public:
    // `cloudName` is "iCloud" or "Dropbox"; `found` the item files counted in the cloud.
    CategoryMoveWaitingPhase(QString cloudName, qint64 found, int skipDelayMs = 10000, QObject* parent = nullptr);

    // Starts waiting; false (and nothing observed) when there is nothing to wait for.
    bool start();
    // Ends the wait at once (the skip button).
    void skip();

    [[nodiscard]] bool isWaiting() const { return waiting_; }
    [[nodiscard]] qint64 found() const { return found_; }
    [[nodiscard]] qint64 arrived() const { return arrived_; }
    [[nodiscard]] QString downloadedNotificationName() const;

signals:
    void progressChanged(qint64 arrived, qint64 found);
    void skipAllowed();
    // Once, when the wait ends by the last arrival or by skip().
    void finished();

private:
    void itemArrived();

    QString cloudName_;
    qint64 found_ = 0;
    qint64 arrived_ = 0;
    bool waiting_ = false;
    QTimer skipTimer_;
    NotificationObserver observer_;
};
