/*
 * Decides which protocol names count as mail or shell accounts, by exact, case-sensitive lookup in
 * a set built on the first call: "imaps" matches, "IMAPS" does not.
 */
#include "backup/keychain/KeyChainObjectEmail.h"

#include <QSet>

bool KeyChainObjectEmail::isType(const QString& protocol) {
    static const QSet<QString> accepted{QStringLiteral("pop3"), QStringLiteral("pop3s"), QStringLiteral("smtp"),
                                        QStringLiteral("imap"), QStringLiteral("imaps"), QStringLiteral("ssh")};
    return accepted.contains(protocol);
}

QString KeyChainObjectEmail::templateID() const {
    return QStringLiteral("72BC2FAE-9827-4E26-A226-3D287DF00103");
}
