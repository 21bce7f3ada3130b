/*
 * Both operations of the base packager log a warning and report failure with empty data. The
 * answer goes through a zero-delay timer, so it needs a running event loop.
 */
#include "sharing/SharingPackager.h"

#include "platform/Log.h"

#include <QTimer>

void SharingPackager::prepareSharingForItems(const QList<ItemICPtr>&, const QString&, const QString&, const Progress&,
                                             const Prepared& completion) {
    QV_WARN(QStringLiteral("no package writer is installed"));
    // The lambda copies the completion, because the caller's reference may be gone when the timer
    // fires.
    QTimer::singleShot(0, [completion] { completion(false, {}); });
}

void SharingPackager::restoreSharingFromData(const QByteArray&, const QString&, const QString&, const Progress&,
                                             const Restored& completion) {
    QV_WARN(QStringLiteral("no package reader is installed"));
    QTimer::singleShot(0, [completion] { completion(false, {}); });
}
