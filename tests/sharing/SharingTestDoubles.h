#pragma once

#include "sharing/SharingAlerts.h"
#include "sharing/SharingPackagerQVIS.h"

#include <QStringList>

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// The real package, watched: remembers the salt it sealed with and the bytes it was asked to open, and can grow
// the written package past what a share may hold.
class ObservedPackager : public SharingPackagerQVIS {
public:
    void prepareSharingForItems(const QList<ItemICPtr>& items, const QString& salt, const QString& accessKey,
                                const Progress& progress, const Prepared& completion) override;
    void restoreSharingFromData(const QByteArray& package, const QString& salt, const QString& accessKey,
                                const Progress& progress, const Restored& completion) override;

    // Bytes appended to every written package.
    qsizetype padding = 0;
    QByteArray lastPackage;
    QString lastSalt;
};

// Records every alert and presses its OK at once.
class RecordingAlerts : public SharingAlerts {
public:
    void showAlert(const QString& title, const QString& message, const std::function<void()>& onOk) override;

    QStringList titles;
    QStringList messages;
};
