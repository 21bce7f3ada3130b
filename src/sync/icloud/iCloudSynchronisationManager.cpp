#include "sync/icloud/iCloudSynchronisationManager.h"

#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"

iCloudSynchronisationManager::iCloudSynchronisationManager(std::function<bool()> sharedStoreOpen)
    : sharedStoreOpen_(std::move(sharedStoreOpen)), queue_(QStringLiteral("iCloudFileAccess"), 100) {}

void iCloudSynchronisationManager::setNetworkActivityIndicatorVisible(bool visible) {
    if (!MainQueue::isMainThread()) {
        std::weak_ptr<iCloudSynchronisationManager> weak = weak_from_this();
        MainQueue::async([weak, visible] {
            if (const auto self = weak.lock())
                self->apply(visible);
        });
        return;
    }
    apply(visible);
}

void iCloudSynchronisationManager::apply(bool visible) {
    qint64 counter = counter_.load();
    if (!visible)
        counter -= 1;
    else if (sharedStoreOpen_ && sharedStoreOpen_())
        counter += 1;
    counter = std::max<qint64>(counter, 0);
    counter_.store(counter);
    NotificationCenter::defaultCenter().post(counter >= 1 ? Notifications::NotificationShowMacNetworkIndicator
                                                          : Notifications::NotificationHideMacNetworkIndicator);
}

void iCloudSynchronisationManager::removeNetworkActivityIndicatorTotally() {
    const qint64 times = counter_.load();
    for (qint64 i = 0; i < times; ++i)
        setNetworkActivityIndicatorVisible(false);
}
