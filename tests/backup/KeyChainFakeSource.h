#pragma once

#include "backup/keychain/SecretSource.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <random>

// An in-memory secret store. Like the real one it answers listings in no fixed order (shuffled with a seed);
// secrets are bytes found by reference, and references in `refused` answer nothing, as a denied access would.
class KeyChainFakeSource : public SecretSource {
public:
    std::optional<QList<Entry>> internet = QList<Entry>{};
    std::optional<QList<Entry>> wifi = QList<Entry>{};
    QHash<QString, QByteArray> secrets;
    QSet<QString> refused;
    QStringList asked;
    unsigned seed = 1;

    // Adds an internet entry with its secret; the reference is made from the attributes.
    Entry& addInternet(const QString& label, const QString& account, const QString& server, const QString& protocol,
                       const QString& secret, const QString& path = QString()) {
        Entry entry{QStringLiteral("net/%1/%2/%3/%4").arg(protocol, account, server).arg(internet->size()),
                    label,
                    account,
                    server,
                    path,
                    protocol,
                    QString(),
                    QDateTime::fromSecsSinceEpoch(1'700'000'000)};
        secrets.insert(entry.reference, secret.toUtf8());
        internet->append(entry);
        return internet->last();
    }
    void addWifi(const QString& network, const QString& secret) {
        Entry entry{QStringLiteral("wifi/%1").arg(network), network, network, {}, {}, {}, {}, {}};
        secrets.insert(entry.reference, secret.toUtf8());
        wifi->append(entry);
    }

    std::optional<QList<Entry>> internetPasswords() override { return shuffled(internet); }
    std::optional<QList<Entry>> wifiPasswords() override { return shuffled(wifi); }
    std::optional<QByteArray> secretFor(const Entry& entry) override {
        asked.append(entry.reference);
        if (refused.contains(entry.reference) || !secrets.contains(entry.reference))
            return std::nullopt;
        return secrets.value(entry.reference);
    }

private:
    std::optional<QList<Entry>> shuffled(std::optional<QList<Entry>> entries) {
        if (entries)
            std::shuffle(entries->begin(), entries->end(), std::mt19937(seed));
        return entries;
    }
};
