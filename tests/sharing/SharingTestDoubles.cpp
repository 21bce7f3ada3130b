#include "SharingTestDoubles.h"

void ObservedPackager::prepareSharingForItems(const QList<ItemICPtr>& items, const QString& salt,
                                              const QString& accessKey, const Progress& progress,
                                              const Prepared& completion) {
    lastSalt = salt;
    // Copied to a local so that the callback holds the value of this call, whatever padding
    // becomes before the package is ready.
    const qsizetype extra = padding;
    SharingPackagerQVIS::prepareSharingForItems(items, salt, accessKey, progress,
                                                [completion, extra](bool ok, const QByteArray& package) {
                                                    // A failed result passes through without padding.
                                                    completion(ok, ok ? package + QByteArray(extra, 'x') : package);
                                                });
}

void ObservedPackager::restoreSharingFromData(const QByteArray& package, const QString& salt, const QString& accessKey,
                                              const Progress& progress, const Restored& completion) {
    lastPackage = package;
    SharingPackagerQVIS::restoreSharingFromData(package, salt, accessKey, progress, completion);
}

void RecordingAlerts::showAlert(const QString& title, const QString& message, const std::function<void()>& onOk) {
    titles << title;
    messages << message;
    if (onOk)
        onOk();
}
