/*
 * Counts running transfers for the network indicator and writes device key files. Counter requests
 * from any thread end in one private step on the main thread, which changes the counter and posts
 * the matching notification. The key file part is static and shares no state with the counter: it
 * merges the given facts into the stored map and writes only on a difference.
 */
#include "sync/icloud/iCloudSynchronisationManager.h"

#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "store/files/FileStructure.h"
#include "store/records/FileRepresentation.h"
#include "store/stores/ContextObject.h"

#include <QFileInfo>

iCloudSynchronisationManager::iCloudSynchronisationManager(std::function<bool()> sharedStoreOpen)
    : sharedStoreOpen_(std::move(sharedStoreOpen)), queue_(QStringLiteral("iCloudFileAccess"), 100) {}

void iCloudSynchronisationManager::setNetworkActivityIndicatorVisible(bool visible) {
    if (!MainQueue::isMainThread()) {
        // The object must be owned by a shared pointer, otherwise the lock below yields nothing
        // and the request is dropped. A request still waiting when the object goes is dropped the
        // same way.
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
    // Separate load and store are enough because this runs on the main thread only. A lowering at
    // 0 gives -1, which is brought back to 0 and posts the hide notification.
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
    // The count is read once, so raises that arrive later are not undone. From 3 on the main
    // thread, the steps leave 2, 1 and 0 and post show, show and hide.
    const qint64 times = counter_.load();
    for (qint64 i = 0; i < times; ++i)
        setNetworkActivityIndicatorVisible(false);
}

bool iCloudSynchronisationManager::pushInAtURL(const QString& path, const QByteArray& encryptedKey,
                                               const QString& deviceId, const QString& deviceType,
                                               const QString& deviceDesc, const QString& deviceUserInterface) {
    if (deviceId.isEmpty() || path.isEmpty())
        return false;
    std::optional<QVariantMap> stored;
    if (QFileInfo::exists(path))
        stored = FileStructure::coordonateReadDict(path);
    bool changed = !stored;
    // The identifier is set only in a new map; a stored map keeps the one it has.
    QVariantMap keyInfo = stored.value_or(QVariantMap{{QStringLiteral("device_UUID"), deviceId}});
    const std::pair<const char*, QString> facts[] = {{"device_type", deviceType},
                                                     {"device_description", deviceDesc},
                                                     {"device_userInterfaceIdiom", deviceUserInterface}};
    for (const auto& [name, text] : facts) {
        const QString key = QString::fromLatin1(name);
        const QVariant value = keyInfo.value(key);
        // A missing value reads as an empty string and would equal an empty text, so the type is
        // compared as well and the key still gets written.
        if (value.typeId() != QMetaType::QString || value.toString() != text) {
            keyInfo.insert(key, text);
            changed = true;
        }
    }
    const QString encKey = QStringLiteral("enc_key");
    if (!keyInfo.contains(encKey) || keyInfo.value(encKey).toByteArray() != encryptedKey) {
        keyInfo.insert(encKey, encryptedKey);
        changed = true;
    }
    if (!changed)
        return false;
    // The time is set after the comparison; set earlier, it would make every call look like a
    // change.
    keyInfo.insert(QStringLiteral("lastUpdated"), FileRepresentation::timeStamp());
    return FileStructure::coordonateWriteDict(path, keyInfo, {});
}

QString iCloudSynchronisationManager::imageForKeyInfo(const QVariantMap& keyInfo) {
    return ContextObject::deviceImageForKeyInfo(keyInfo);
}
