/*
 * Turns free text into a bundled icon: a case-insensitive substring search over the icon file
 * names yields a resource path, and the image is then decoded from that file's bytes. The first
 * match ends the search, so a short key listed early wins over a longer, closer one listed later.
 */
#include "store/files/BestIconManager.h"

#include "store/resources/BundleResources.h"
#include "store/files/iOSMacImage.h"

#include <QFile>
#include <QFileInfo>

namespace {

const QString iconDirectory = QStringLiteral("DefaultIcons");
const QString iconPrefix = QStringLiteral("item_default_icon_");

} // namespace

const QMap<QString, QStringList>& BestIconManager::aliasMap() {
    static const QMap<QString, QStringList> aliases = {{QStringLiteral("appleid"), {QStringLiteral("apple")}}};
    return aliases;
}

QString BestIconManager::iconPathWithName(const QString& name) {
    const QString lowerName = name.toLower();
    if (lowerName.isEmpty())
        return QString();
    const QStringList files = BundleResources::filesInDirectory(iconDirectory, {QStringLiteral("*.jpg")});
    for (const QString& file : files) {
        QString key = QFileInfo(file).completeBaseName();
        key.remove(iconPrefix);
        // An empty key would be contained in every name and match them all.
        if (key.isEmpty())
            continue;
        // The alias lookup uses the key as spelled in the file name; "appleid" is tried as "apple"
        // first, then as itself.
        QStringList candidates = aliasMap().value(key);
        candidates << key;
        for (const QString& candidate : candidates) {
            if (lowerName.contains(candidate.toLower()))
                return BundleResources::pathForResource(file, iconDirectory);
        }
    }
    return QString();
}

QImage BestIconManager::iconWithName(const QString& name) {
    const QString path = iconPathWithName(name);
    if (path.isEmpty())
        return QImage();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    return iOSMacImage::imageWithData(file.readAll());
}
