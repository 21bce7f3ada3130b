#pragma once

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <utility>

// A small information or key file with a value: a property list that describes what its path names (the class and
// identifier of an item or category, the device of a key file, in a store's or a container's folder), as such files
// must to travel. `more` adds text
// entries (an item's "ENCRYPT_DEVICE").
inline QByteArray propertyList(const QString& path, const char* value,
                               std::initializer_list<std::pair<const char*, QString>> more = {}) {
    const QString name = path.section(QLatin1Char('/'), -1);
    const QString folder = path.section(QLatin1Char('/'), -2, -2);
    const auto entry = [](const char* key, const QString& text) {
        return QStringLiteral("<key>%1</key><string>%2</string>").arg(QLatin1String(key), text).toUtf8();
    };
    QByteArray entries;
    if (name == QLatin1String("item-info.plist"))
        entries = entry("ITEM_ID", folder.mid(2)) + entry("class", QStringLiteral("ITEM"));
    else if (name == QLatin1String("category-info.plist"))
        entries = entry("categoryId", folder.mid(2)) + entry("class", QStringLiteral("CATEGORY"));
    else if (path.startsWith(QLatin1String("/contextKeys/")) || path.startsWith(QLatin1String("/iCloudKeys/")))
        entries = entry("device_UUID", name.chopped(6));
    for (const auto& [key, text] : more)
        entries += entry(key, text);
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>") + entries +
           entry("value", QString::fromUtf8(value)) + "</dict></plist>\n";
}
