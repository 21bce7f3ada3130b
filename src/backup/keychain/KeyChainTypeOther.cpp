/*
 * Decides whether a protocol falls in this group by KeyChainObjectOther's answer or an exact,
 * case-sensitive "appletalk", and translates the group's title.
 */
#include "backup/keychain/KeyChainTypeOther.h"

#include "backup/keychain/KeyChainObjectOther.h"
#include "store/resources/LocaleManager.h"

bool KeyChainTypeOther::isType(const QString& protocol) {
    return KeyChainObjectOther::isType(protocol) || protocol == QLatin1String("appletalk");
}

QString KeyChainTypeOther::typeDescription() const {
    return LocaleManager::translate(QStringLiteral("Other"));
}
