#pragma once

#include "platform/OperationQueue.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>

// The network-activity counter of synchronisation and the service queue "iCloudFileAccess". Every transfer raises
// the counter before it starts and lowers it when done; after every call one of
// "NotificationShowMacNetworkIndicator" (counter at least 1) and "NotificationHideMacNetworkIndicator" is posted.
// The counter changes on the main thread only (calls from elsewhere are sent there) and never goes below zero; a
// raise while no store shared across devices is open leaves it as it is.
class iCloudSynchronisationManager : public std::enable_shared_from_this<iCloudSynchronisationManager> {
public:
    explicit iCloudSynchronisationManager(std::function<bool()> sharedStoreOpen);

    void setNetworkActivityIndicatorVisible(bool visible);
    // Lowers the counter as many times as it stands.
    void removeNetworkActivityIndicatorTotally();
    // May be read from any thread: a recent value.
    [[nodiscard]] qint64 numberCallToSetVisible() const { return counter_.load(); }
    [[nodiscard]] OperationQueue& fileAccessWorkingQueue() { return queue_; }

    // Writes a device's key file into the container's key folder, already encrypted, with the device's facts. The
    // file is rewritten only when something differs ("lastUpdated" then becomes now); false when nothing changed,
    // the identifier is empty or the write failed.
    [[nodiscard]] static bool pushInAtURL(const QString& path, const QByteArray& encryptedKey, const QString& deviceId,
                                          const QString& deviceType, const QString& deviceDesc,
                                          const QString& deviceUserInterface);
    // The picture of the device a key file names by its idiom; empty for an unknown or missing idiom.
    [[nodiscard]] static QString imageForKeyInfo(const QVariantMap& keyInfo);

private:
    void apply(bool visible);

    std::function<bool()> sharedStoreOpen_;
    std::atomic<qint64> counter_{0};
    OperationQueue queue_;
};
