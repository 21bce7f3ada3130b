/*
 * Builds the list of template groups that apply to the current locale, on first request, and keeps
 * it in the manager. Later calls return the kept list under the same mutex, and
 * updateCategoriesLocalization() publishes it to the user defaults under "Localizations".
 */
#include "store/LocaleManager.h"

#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "store/BundleResources.h"

#include <QMutexLocker>

// The localisation groups of the templates, read from "localizationCategories.plist" ("ALL" and country codes
// as keys, group identifiers as values).

QStringList LocaleManager::categoriesLocalization() {
    QMutexLocker lock(&m_mutex);
    if (!m_categoriesLoaded) {
        // Set before the file is read, so a missing or unreadable file is reported once and not
        // tried again; the list then stays empty.
        m_categoriesLoaded = true;
        QVariantMap groups;
        const QString path = BundleResources::pathForResource(QStringLiteral("localizationCategories.plist"));
        QString error;
        if (const auto root = path.isEmpty() ? std::nullopt : PropertyList::readFile(path, &error)) {
            groups = root->toMap();
        } else {
            QV_WARN(QStringLiteral("localizationCategories.plist cannot be read %1").arg(error));
        }
        const QString all = groups.value(QStringLiteral("ALL")).toString();
        // The country group is added only behind the "ALL" group: with ALL = "a" and FR = "b", the
        // locale "FR" gives {a, b}, an unknown locale gives {a}, and without "ALL" the list is
        // empty.
        if (!all.isEmpty()) {
            m_categoriesLocalization.append(all);
            const QString country = groups.value(m_localeIdentifier).toString();
            if (!m_localeIdentifier.isEmpty() && !country.isEmpty()) {
                m_categoriesLocalization.append(country);
            }
        }
        QV_LOG(QStringLiteral("Localization loaded for: %1").arg(m_localeIdentifier));
    }
    return m_categoriesLocalization;
}

QStringList LocaleManager::availableCategoriesLocalization() {
    return sharedManager().categoriesLocalization();
}

void LocaleManager::updateCategoriesLocalization() {
    UserDefaults::sharedInstance().setValue(QStringLiteral("Localizations"), availableCategoriesLocalization());
}
