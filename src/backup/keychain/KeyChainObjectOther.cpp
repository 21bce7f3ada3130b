/*
 * Collects the network protocols that get neither a web, mail nor file-transfer kind of their own.
 * The lookup is exact and case-sensitive, and plain and secure forms are separate names: "ldap"
 * and "ldaps" are both listed, while "irc" is not accepted although "ircs" is.
 */
#include "backup/keychain/KeyChainObjectOther.h"

#include <QSet>

bool KeyChainObjectOther::isType(const QString& protocol) {
    static const QSet<QString> accepted{QStringLiteral("nntp"),       QStringLiteral("socks"), QStringLiteral("ldap"),
                                        QStringLiteral("telnet"),     QStringLiteral("smb"),   QStringLiteral("rtsp"),
                                        QStringLiteral("rtsp-proxy"), QStringLiteral("daap"),  QStringLiteral("eppc"),
                                        QStringLiteral("ipp"),        QStringLiteral("nntps"), QStringLiteral("ldaps"),
                                        QStringLiteral("telnets"),    QStringLiteral("ircs")};
    return accepted.contains(protocol);
}
