/*
 * Builds the rows of the template localisation pane and writes the user's choice back to the user
 * defaults. The stored "Localizations" list of category identifiers is the shared state: building
 * the rows reads it once for the check marks, and setChecked() reads it again before editing. Rows
 * are snapshots, so later changes to the list do not reach rows already built.
 */
#include "store/resources/LocalizationCellData.h"

#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "store/resources/LocaleManager.h"

#include <QLocale>

#include <algorithm>

namespace {

const QString kLocalizations = QStringLiteral("Localizations");

QString countryDisplayName(const QString& code) {
    // A code Qt does not know maps to AnyTerritory and is then shown as it is.
    const QLocale::Territory territory = QLocale::codeToTerritory(code);
    return territory == QLocale::AnyTerritory ? code : QLocale::territoryToString(territory);
}

} // namespace

LocalizationCellData LocalizationCellData::dataWithCountryName(const QString& countryName, const QString& countryIcon,
                                                               bool checked, const QString& countryId, int itemNb) {
    LocalizationCellData row;
    row.m_countryName = countryName;
    row.m_countryIcon = countryIcon;
    row.m_checked = checked;
    row.m_countryId = countryId;
    row.m_itemNb = itemNb;
    return row;
}

QList<LocalizationCellData> LocalizationCellData::allLocalizationCellDatas(const QList<Group>& groups) {
    const QStringList offered = UserDefaults::sharedInstance().value(kLocalizations).toStringList();
    QList<LocalizationCellData> rows;
    for (const Group& group : groups) {
        if (group.countryCode == u"ALL" || group.templateCount <= 0) {
            continue;
        }
        // The row's country id is the category identifier, not the country code, because that is
        // what the stored list contains.
        rows.append(dataWithCountryName(countryDisplayName(group.countryCode),
                                        QStringLiteral("flag_%1.png").arg(group.countryCode.toLower()),
                                        offered.contains(group.categoryId), group.categoryId, group.templateCount));
    }
    // Names compare by character code, not by the rules of a language, so an accented capital
    // sorts after "Z". Equal names keep the order of the groups.
    std::stable_sort(rows.begin(), rows.end(), [](const LocalizationCellData& a, const LocalizationCellData& b) {
        return a.m_countryName < b.m_countryName;
    });
    return rows;
}

QString LocalizationCellData::templatesCount() const {
    // 0 and 1 take the singular, 2 and more the plural: "1 template", "2 templates".
    return QStringLiteral("%1 %2").arg(m_itemNb).arg(
        LocaleManager::translate(m_itemNb > 1 ? QStringLiteral("templates") : QStringLiteral("template")));
}

void LocalizationCellData::setChecked(bool checked) {
    QV_LOG(QStringLiteral("Country %1").arg(checked ? QStringLiteral("selected") : QStringLiteral("deselected")));
    m_checked = checked;
    UserDefaults& defaults = UserDefaults::sharedInstance();
    // Read afresh so that changes made through other rows are kept.
    QStringList offered = defaults.value(kLocalizations).toStringList();
    if (checked) {
        offered.append(m_countryId);
    } else {
        // Removes every occurrence, since selecting a group twice stores it twice.
        offered.removeAll(m_countryId);
    }
    defaults.setValue(kLocalizations, offered);
}
