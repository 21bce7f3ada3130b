#pragma once

#include <QList>
#include <QString>

// One row of the template-localisation pane: a localisation group of the templates store (a category named by a
// country code) that the user may add to or remove from the offered templates ("Localizations").
class LocalizationCellData {
public:
    // A localisation group as the templates store holds it.
    struct Group {
        QString categoryId;
        QString countryCode; // the category's NAME
        int templateCount = 0;
    };

    [[nodiscard]] static LocalizationCellData dataWithCountryName(const QString& countryName,
                                                                  const QString& countryIcon, bool checked,
                                                                  const QString& countryId, int itemNb);
    // The rows of the groups: "ALL" and groups without templates left out, sorted by country name.
    [[nodiscard]] static QList<LocalizationCellData> allLocalizationCellDatas(const QList<Group>& groups);

    [[nodiscard]] QString countryId() const { return m_countryId; }
    [[nodiscard]] QString countryName() const { return m_countryName; }
    // The name of the flag picture: "flag_" + lower-cased country code + ".png".
    [[nodiscard]] QString countryIcon() const { return m_countryIcon; }
    [[nodiscard]] bool checked() const { return m_checked; }
    [[nodiscard]] int itemNb() const { return m_itemNb; }
    // "%d template" or "%d templates".
    [[nodiscard]] QString templatesCount() const;

    // Stores the flag and adds the group at the end of "Localizations" (even when it is there already) or removes
    // it, written through at once.
    void setChecked(bool checked);

private:
    QString m_countryId;
    QString m_countryName;
    QString m_countryIcon;
    bool m_checked = false;
    int m_itemNb = 0;
};
