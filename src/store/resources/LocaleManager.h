#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>

// Translations of the shipped texts and the choice of the template localisation groups.
//
// String tables are JSON objects (key -> translation) under "strings/" of the resources: "<table>.json" is the
// English table (the main table is "Localizable"), "<language>/<table>.json" replaces it for that language when
// present, and "<table>-<COUNTRY>.json" is a country variant that replaces the whole table in that country
// (for example "Default Value-FR").
class LocaleManager {
public:
    static constexpr const char* kMainTable = "Localizable";

    // Country code (two letters, upper case) and language code (two letters) of the current locale by default.
    explicit LocaleManager(const QString& localeIdentifier, const QString& languageCode = QStringLiteral("en"));
    LocaleManager();

    // The shared instance, made on first use; tests replace it.
    static LocaleManager& sharedManager();
    static void setSharedManager(std::unique_ptr<LocaleManager> manager);
    static void resetSharedManager();

    [[nodiscard]] QString localeIdentifier() const { return m_localeIdentifier; }
    [[nodiscard]] QString languageCode() const { return m_languageCode; }

    // The translation of the key in the table chosen by getRealTable(), "" when the key is missing.
    // An empty table name is the main table.
    [[nodiscard]] static QString localizeString(const QString& key, const QString& table);
    // The same, but a key without translation stands for itself.
    [[nodiscard]] static QString translate(const QString& key, const QString& table = QString());

    // The table used for a table name: its country variant when the resources have one; chosen once per name.
    [[nodiscard]] QString getRealTable(const QString& table);
    [[nodiscard]] QString lookup(const QString& key, const QString& table);
    [[nodiscard]] bool hasKey(const QString& key, const QString& table);
    // Every key of a table (its real table), unordered.
    [[nodiscard]] QStringList keysOfTable(const QString& table);

    // The localisation groups offered here: the "ALL" group of "localizationCategories.plist", then the group of
    // this country; built once per manager.
    [[nodiscard]] static QStringList availableCategoriesLocalization();
    // Writes availableCategoriesLocalization() into the user default "Localizations" (at every launch).
    static void updateCategoriesLocalization();

private:
    // A copy (implicitly shared): the cache may grow on another thread meanwhile.
    QHash<QString, QString> tableContents(const QString& realTable);
    QStringList categoriesLocalization();

    QString m_localeIdentifier;
    QString m_languageCode;
    QMutex m_mutex;
    QHash<QString, QString> m_availableTables;
    QHash<QString, QHash<QString, QString>> m_loadedTables;
    bool m_categoriesLoaded = false;
    QStringList m_categoriesLocalization;
};
