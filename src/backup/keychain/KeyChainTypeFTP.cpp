/*
 * Leaves the choice of protocols to the file-transfer entry class, so group and entry can't
 * disagree about them.
 */
#include "backup/keychain/KeyChainTypeFTP.h"

#include "backup/keychain/KeyChainObjectFTP.h"
#include "store/resources/LocaleManager.h"

bool KeyChainTypeFTP::isType(const QString& protocol) {
    return KeyChainObjectFTP::isType(protocol);
}

QString KeyChainTypeFTP::typeDescription() const {
    return LocaleManager::translate(QStringLiteral("FTP"));
}
