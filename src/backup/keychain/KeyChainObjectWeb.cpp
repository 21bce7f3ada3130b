/*
 * Builds the address of a web or FTP entry once, at construction, then uses it both to find the
 * icon and to fill the item's "Url" field.
 */
#include "backup/keychain/KeyChainObjectWeb.h"

#include "store/files/BestIconManager.h"

#include <QSet>

KeyChainObjectWeb::KeyChainObjectWeb(SecretSource::Entry entry) : KeyChainObject(std::move(entry)) {
    QString prefix;
    if (protocolCode() == QLatin1String("https"))
        prefix = QStringLiteral("https://");
    else if (protocolCode() == QLatin1String("http"))
        prefix = QStringLiteral("http://");
    // Read through the base's accessors because `entry` has been moved from. An "ftp" entry with
    // server "host" and path "/a" gives "host/a", without a scheme.
    internetURL_ = prefix + server() + internetPath();
}

bool KeyChainObjectWeb::isType(const QString& protocol) {
    static const QSet<QString> accepted{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("http-proxy"),
                                        QStringLiteral("https-proxy")};
    return accepted.contains(protocol);
}

QImage KeyChainObjectWeb::cellIcon() const {
    return BestIconManager::iconWithName(internetURL_);
}

QStringList KeyChainObjectWeb::fieldNameToBeMapped() const {
    return {QStringLiteral("Url"), QStringLiteral("Username"), QStringLiteral("Password")};
}

std::optional<QString> KeyChainObjectWeb::filedValueMappedForFieldName(const QString& fieldName) const {
    if (fieldName == QLatin1String("Url"))
        return internetURL_;
    if (fieldName == QLatin1String("Username"))
        return accountName();
    // Empty until the password is fetched and again after the wipe, so the item has to be made in
    // between.
    if (fieldName == QLatin1String("Password"))
        return password();
    return std::nullopt;
}

bool KeyChainObjectWeb::createCorrespondingItemIC() {
    // The icon is looked up by address; when none is found, makeItem() gets a null image and sets
    // no icon.
    return makeItem(cellIcon(), QStringLiteral("KeyChainDefault"));
}
