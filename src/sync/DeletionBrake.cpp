/*
 * Decides under one mutex whether a batch of deletions may go ahead, remembering the current pause
 * and a one-time confirmation of it.
 */
#include "sync/DeletionBrake.h"

#include "platform/Log.h"

void DeletionBrake::setReport(Report report) {
    QMutexLocker lock(&mutex_);
    report_ = std::move(report);
}

bool DeletionBrake::admit(int deletions, int known) {
    Report report;
    const Pause pause{deletions, known};
    {
        QMutexLocker lock(&mutex_);
        // 12 deletions of 20 files are held (24 > 20), 10 of 20 are not. A batch let through also
        // clears any confirmation and pause.
        if (!isMassDeletion(deletions, known) || confirmed_) {
            confirmed_ = false;
            paused_.reset();
            return true;
        }
        if (paused_ == pause)
            return false;
        paused_ = pause;
        report = report_;
    }
    QV_WARN(QStringLiteral("Synchronisation paused: the cloud folder lacks %1 of the %2 files it had; nothing is "
                           "deleted until this is confirmed")
                .arg(deletions)
                .arg(known));
    // Called with the mutex released, since the callback may call confirm() or paused(), which
    // lock it again.
    if (report)
        report(pause);
    return false;
}

void DeletionBrake::confirm() {
    QMutexLocker lock(&mutex_);
    confirmed_ = paused_.has_value();
}

std::optional<DeletionBrake::Pause> DeletionBrake::paused() const {
    QMutexLocker lock(&mutex_);
    return paused_;
}
