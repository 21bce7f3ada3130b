/*
 * Matches a protocol that KeyChainObjectWiFi accepts or that is exactly "appletalk" in lower case,
 * and translates the group's title.
 */
#include "backup/keychain/KeyChainTypeWiFi.h"

#include "backup/keychain/KeyChainObjectWiFi.h"
#include "store/resources/LocaleManager.h"

bool KeyChainTypeWiFi::isType(const QString& protocol) {
    return KeyChainObjectWiFi::isType(protocol) || protocol == QLatin1String("appletalk");
}

QString KeyChainTypeWiFi::typeDescription() const {
    return LocaleManager::translate(QStringLiteral("Wi-Fi"));
}
