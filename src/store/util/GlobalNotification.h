#pragma once

#include "platform/NotificationCenter.h"

class QObject;

// The application-wide lock notification, on the default notification centre. Only this notification
// locks the application.
class GlobalNotification {
public:
    // Posts "lockTheApplication", without object.
    static void sendNotificationForDoorLock();
    // Calls `handler` on the main thread for every "lockTheApplication", from any sender, until the returned
    // token goes or `observer` is destroyed.
    [[nodiscard]] static NotificationObserver addObserverForDoorLock(QObject* observer,
                                                                     NotificationCenter::Handler handler);
};
