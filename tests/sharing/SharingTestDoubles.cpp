#include "SharingTestDoubles.h"

#include <QTimer>

void FakePackager::prepareSharingForItems(const QList<ItemICPtr>& items, const QString& salt, const QString& accessKey,
                                          const Progress& progress, const Prepared& completion) {
    lastSalt = salt;
    const QByteArray package = "FAKE|" + salt.toUtf8() + '|' + accessKey.toUtf8() + '|' +
                               QByteArray::number(items.size()) + '|' + QByteArray(padding, 'x');
    const bool fail = failPreparing;
    QTimer::singleShot(0, [progress, completion, package, fail] {
        if (progress)
            progress(1.0);
        completion(!fail, fail ? QByteArray() : package);
    });
}

void FakePackager::restoreSharingFromData(const QByteArray& package, const QString& salt, const QString& accessKey,
                                          const Progress& progress, const Restored& completion) {
    lastPackage = package;
    const QList<QByteArray> parts = package.split('|');
    const bool ok =
        parts.size() >= 4 && parts[0] == "FAKE" && parts[1] == salt.toUtf8() && parts[2] == accessKey.toUtf8();
    const QList<ItemICPtr> items = itemsToRestore;
    QTimer::singleShot(0, [progress, completion, ok, items] {
        if (progress)
            progress(1.0);
        completion(ok, ok ? items : QList<ItemICPtr>());
    });
}

void RecordingAlerts::showAlert(const QString& title, const QString& message, const std::function<void()>& onOk) {
    titles << title;
    messages << message;
    if (onOk)
        onOk();
}
