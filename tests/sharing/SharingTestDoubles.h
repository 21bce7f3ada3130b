#pragma once

#include "sharing/SharingAlerts.h"
#include "sharing/SharingPackager.h"

#include <QStringList>

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

// A package that only says which salt and key seal it (and how many items it holds); it opens with exactly those.
class FakePackager : public SharingPackager {
public:
    void prepareSharingForItems(const QList<ItemICPtr>& items, const QString& salt, const QString& accessKey,
                                const Progress& progress, const Prepared& completion) override;
    void restoreSharingFromData(const QByteArray& package, const QString& salt, const QString& accessKey,
                                const Progress& progress, const Restored& completion) override;

    // Bytes added to every package (to test the size cap).
    qsizetype padding = 0;
    bool failPreparing = false;
    QList<ItemICPtr> itemsToRestore;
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
