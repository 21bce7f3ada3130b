#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// Where the keychain import reads stored passwords from: the desktop's secret store, or a fake in tests. Listing
// gives attributes only; a secret is read one entry at a time, and never by unlocking anything.
class SecretSource {
public:
    // The public attributes of one stored password.
    struct Entry {
        // Identifies the entry to the source when its secret is asked for.
        QString reference;
        QString label;
        // The account name; for a Wi-Fi entry, the network's name.
        QString account;
        QString server;
        QString path;
        // Lower-case protocol name ("https", "ftp", "imap", ...); empty for Wi-Fi entries.
        QString protocol;
        QString securityDomain;
        QDateTime modified;
        // The entry's keyring is locked: its secret will not be given.
        bool locked = false;
    };

    // Secrets longer than this are not imported.
    static constexpr qsizetype kMaxSecretBytes = 64 * 1024;

    virtual ~SecretSource() = default;

    // Passwords of network accounts; nothing when the source could not be queried.
    [[nodiscard]] virtual std::optional<QList<Entry>> internetPasswords() = 0;
    // Passwords of wireless networks; nothing when the source could not be queried.
    [[nodiscard]] virtual std::optional<QList<Entry>> wifiPasswords() = 0;
    // The entry's secret byte for byte, whatever it holds (text or not); nothing when it is missing, locked or
    // access is refused. A secret longer than kMaxSecretBytes may be given cut to kMaxSecretBytes + 1 bytes.
    [[nodiscard]] virtual std::optional<QByteArray> secretFor(const Entry& entry) = 0;
};
