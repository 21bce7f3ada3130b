/*
 * Turns picture names into a toolbar icon: the first name with a resource path wins, and none
 * gives a null icon.
 */
#include "shell/preferences/PreferencesViewController.h"

#include "store/resources/BundleResources.h"

QIcon PreferencesViewController::iconNamed(const QString& name, const QStringList& fallbacks) {
    for (const QString& candidate : QStringList{name} + fallbacks) {
        if (const QString path = BundleResources::pathForImageNamed(candidate); !path.isEmpty())
            return QIcon(path);
    }
    return QIcon();
}
