/*
 * Posts and observes a single named notification, the one that locks the application, through the
 * default notification center. Sender and observers use the same name constant, so a post reaches
 * the handlers registered here.
 */
#include "store/GlobalNotification.h"

namespace {
const QString lockTheApplication = QStringLiteral("lockTheApplication");
} // namespace

void GlobalNotification::sendNotificationForDoorLock() {
    NotificationCenter::defaultCenter().post(lockTheApplication);
}

NotificationObserver GlobalNotification::addObserverForDoorLock(QObject* observer,
                                                                NotificationCenter::Handler handler) {
    return NotificationCenter::defaultCenter().addObserver(lockTheApplication, std::move(handler), QVariant(),
                                                           observer);
}
