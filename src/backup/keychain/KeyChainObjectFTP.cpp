/*
 * Recognises the file-transfer protocol names through a set built once; the match is exact, so
 * "ftps" is accepted and "FTPS" is not.
 */
#include "backup/keychain/KeyChainObjectFTP.h"

#include <QSet>

bool KeyChainObjectFTP::isType(const QString& protocol) {
    static const QSet<QString> accepted{QStringLiteral("ftp"), QStringLiteral("ftp-account"), QStringLiteral("ftps"),
                                        QStringLiteral("ftp-proxy")};
    return accepted.contains(protocol);
}
