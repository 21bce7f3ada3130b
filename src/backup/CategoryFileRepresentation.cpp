/*
 * Recognises category folders by name alone and lists the entries inside one that count as items.
 */
#include "backup/CategoryFileRepresentation.h"

#include "backup/ItemFileRepresentation.h"
#include "store/files/FileInformation.h"

#include <QFileInfo>

namespace CategoryFileRepresentation {

bool isCategory(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    // At least two characters must follow "c_": "c_10" passes, "c_1" does not.
    return name.size() >= 4 && name.startsWith(QLatin1String("c_"));
}

QStringList itemsFileRepresentation(const QString& path) {
    QStringList items;
    for (const QString& entry : FileInformation::contentOfDirectory(path).value_or(QStringList()))
        if (ItemFileRepresentation::isItem(entry))
            items << entry;
    return items;
}

} // namespace CategoryFileRepresentation
