#pragma once

#include "backup/keychain/SecretSource.h"

#include <memory>

// The desktop's Secret Service (GNOME Keyring, KWallet) through libsecret. Network passwords are the items of the
// network-password schema; Wi-Fi passwords are the wireless-security secrets of the network connections, named
// after their connection. Nothing is ever unlocked: a locked item's secret counts as refused.
class LibsecretSource : public SecretSource {
public:
    static inline const QString kNetworkSchema = QStringLiteral("org.gnome.keyring.NetworkPassword");
    static inline const QString kConnectionSchema = QStringLiteral("org.freedesktop.NetworkManager.Connection");
    static inline const QString kWirelessSetting = QStringLiteral("802-11-wireless-security");

    LibsecretSource();
    ~LibsecretSource() override;
    LibsecretSource(const LibsecretSource&) = delete;
    LibsecretSource& operator=(const LibsecretSource&) = delete;

    [[nodiscard]] std::optional<QList<Entry>> internetPasswords() override;
    [[nodiscard]] std::optional<QList<Entry>> wifiPasswords() override;
    [[nodiscard]] std::optional<QByteArray> secretFor(const Entry& entry) override;

    // The connection's name from the label the network service gives its secrets
    // ("Network secret for <name>/<setting>/<key>"); the label itself when it has another form.
    [[nodiscard]] static QString networkNameFromLabel(const QString& label);

private:
    struct Private;
    std::unique_ptr<Private> d_;
};
