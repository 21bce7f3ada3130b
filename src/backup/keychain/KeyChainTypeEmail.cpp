/*
 * Lets the mail entry class decide which protocols belong to the group, so the list of names is
 * kept in one place.
 */
#include "backup/keychain/KeyChainTypeEmail.h"

#include "backup/keychain/KeyChainObjectEmail.h"
#include "store/resources/LocaleManager.h"

bool KeyChainTypeEmail::isType(const QString& protocol) {
    return KeyChainObjectEmail::isType(protocol);
}

QString KeyChainTypeEmail::typeDescription() const {
    return LocaleManager::translate(QStringLiteral("Email Account"));
}
