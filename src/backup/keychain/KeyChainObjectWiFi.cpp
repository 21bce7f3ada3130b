/*
 * Supplies a wireless entry's list icon and the two values its item takes. The network name comes
 * from the entry's account, not from its label, and the password is there only between the fetch
 * and the wipe.
 */
#include "backup/keychain/KeyChainObjectWiFi.h"

#include "store/resources/BundleResources.h"

bool KeyChainObjectWiFi::isType(const QString& protocol) {
    return protocol == QLatin1String("afp");
}

QImage KeyChainObjectWiFi::cellIcon() const {
    const QString path =
        BundleResources::pathForResource(QStringLiteral("item_default_icon_wifi.jpg"), QStringLiteral("DefaultIcons"));
    // A missing resource gives a null image.
    return path.isEmpty() ? QImage() : QImage(path);
}

QStringList KeyChainObjectWiFi::fieldNameToBeMapped() const {
    return {QStringLiteral("Network Name"), QStringLiteral("Password")};
}

std::optional<QString> KeyChainObjectWiFi::filedValueMappedForFieldName(const QString& fieldName) const {
    if (fieldName == QLatin1String("Network Name"))
        return accountName();
    if (fieldName == QLatin1String("Password"))
        return password();
    return std::nullopt;
}
