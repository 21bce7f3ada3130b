/*
 * Leaves the protocol test wholly to KeyChainObjectWeb, so the two cannot disagree, and translates
 * the group's title.
 */
#include "backup/keychain/KeyChainTypeWeb.h"

#include "backup/keychain/KeyChainObjectWeb.h"
#include "store/resources/LocaleManager.h"

bool KeyChainTypeWeb::isType(const QString& protocol) {
    return KeyChainObjectWeb::isType(protocol);
}

QString KeyChainTypeWeb::typeDescription() const {
    return LocaleManager::translate(QStringLiteral("Web Account"));
}
