/*
 * Posts and observes the single lockTheApplication notification on the default centre, so that
 * whoever asks for the lock and whoever carries it out need not know each other.
 */
#include "store/util/GlobalNotification.h"

#include "platform/Notifications.h"

void GlobalNotification::sendNotificationForDoorLock() {
    NotificationCenter::defaultCenter().post(Notifications::lockTheApplication);
}

NotificationObserver GlobalNotification::addObserverForDoorLock(QObject* observer,
                                                                NotificationCenter::Handler handler) {
    return NotificationCenter::defaultCenter().addObserver(Notifications::lockTheApplication, std::move(handler),
                                                           QVariant(), observer);
}
