/*
 * Counts download notifications against a number fixed in advance. start() attaches the observer
 * and the timer, itemArrived() counts, and both the last arrival and the user end the wait through
 * skip(). The timer only announces that skipping is allowed; it ends nothing itself.
 */
#include "sync/CategoryMoveWaitingPhase.h"

#include "sync/dropbox/RemoteCoordinationConsumer.h"
#include "sync/icloud/iCloudLocalSynchronizationManager.h"

CategoryMoveWaitingPhase::CategoryMoveWaitingPhase(QString cloudName, qint64 found, int skipDelayMs, QObject* parent)
    : QObject(parent), cloudName_(std::move(cloudName)), found_(found) {
    skipTimer_.setSingleShot(true);
    skipTimer_.setInterval(skipDelayMs);
    connect(&skipTimer_, &QTimer::timeout, this, &CategoryMoveWaitingPhase::skipAllowed);
}

QString CategoryMoveWaitingPhase::downloadedNotificationName() const {
    // Every name other than exactly "iCloud" selects the Dropbox notification.
    return cloudName_ == QLatin1String("iCloud") ? iCloudLocalSynchronizationManager::iCloudItemDownloaded
                                                 : RemoteCoordinationConsumer::DropboxItemDownloaded;
}

bool CategoryMoveWaitingPhase::start() {
    if (waiting_ || found_ <= 0)
        return false;
    waiting_ = true;
    // An object whose wait has ended can be started again, so the count begins at 0 each time.
    arrived_ = 0;
    observer_ = NotificationCenter::defaultCenter().addObserver(
        downloadedNotificationName(), [this](const Notification&) { itemArrived(); }, {}, this);
    skipTimer_.start();
    return true;
}

void CategoryMoveWaitingPhase::itemArrived() {
    if (!waiting_)
        return;
    ++arrived_;
    emit progressChanged(arrived_, found_);
    // The wait ends at the counted number exactly; anything arriving later is no longer watched.
    if (arrived_ == found_)
        skip();
}

void CategoryMoveWaitingPhase::skip() {
    if (!waiting_)
        return;
    // Cleared before the signal goes out, so a slot that calls skip() again returns at once and
    // finished() is not repeated.
    waiting_ = false;
    observer_.reset();
    skipTimer_.stop();
    emit finished();
}
