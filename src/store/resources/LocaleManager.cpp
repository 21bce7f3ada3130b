/*
 * Looks up translations in JSON string tables from the resources and works out which template
 * localisation groups apply to the country. A lookup first resolves the table name to its real
 * table, then takes that table from the cache or reads it from disk, and finally picks the key.
 * The static functions go through one shared manager behind a mutex of its own, while each manager
 * guards its caches with m_mutex. Country and language are set only at construction, so cached
 * choices stay valid for the manager's lifetime.
 */
#include "store/resources/LocaleManager.h"

#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "store/resources/BundleResources.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMutexLocker>

namespace {

const QString kStringsDirectory = QStringLiteral("strings");

QMutex& sharedMutex() {
    static QMutex mutex;
    return mutex;
}

// The slot owns the shared manager, so a reference from sharedManager() is valid only until the
// slot is filled again or reset.
std::unique_ptr<LocaleManager>& sharedSlot() {
    static std::unique_ptr<LocaleManager> manager;
    return manager;
}

QString tableFileName(const QString& table) {
    return table + QStringLiteral(".json");
}

// Every failure gives an empty table, which callers see as a table without keys. Values that are
// not strings are dropped: {"a": "x", "b": 1} yields only "a".
QHash<QString, QString> readTable(const QString& path) {
    QHash<QString, QString> table;
    if (path.isEmpty()) {
        return table;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        QV_WARN(QStringLiteral("Cannot read string table %1").arg(path));
        return table;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // Text that does not parse also ends here, because fromJson() then returns a null document.
    if (!document.isObject()) {
        QV_WARN(QStringLiteral("String table %1 is not a JSON object: %2").arg(path, error.errorString()));
        return table;
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString()) {
            table.insert(it.key(), it.value().toString());
        }
    }
    return table;
}

} // namespace

// The case is normalised because the codes become parts of file names and the country is also a
// key of the categories list: "fr" as country gives "Localizable-FR".
LocaleManager::LocaleManager(const QString& localeIdentifier, const QString& languageCode)
    : m_localeIdentifier(localeIdentifier.toUpper()), m_languageCode(languageCode.toLower()) {}

LocaleManager::LocaleManager()
    : LocaleManager(QLocale::territoryToCode(QLocale().territory()),
                    QLocale::languageToCode(QLocale().language(), QLocale::ISO639Part1)) {}

LocaleManager& LocaleManager::sharedManager() {
    QMutexLocker lock(&sharedMutex());
    if (!sharedSlot()) {
        sharedSlot() = std::make_unique<LocaleManager>();
    }
    return *sharedSlot();
}

void LocaleManager::setSharedManager(std::unique_ptr<LocaleManager> manager) {
    QMutexLocker lock(&sharedMutex());
    sharedSlot() = std::move(manager);
}

void LocaleManager::resetSharedManager() {
    setSharedManager(nullptr);
}

QString LocaleManager::localizeString(const QString& key, const QString& table) {
    return sharedManager().lookup(key, table);
}

// Asks hasKey() first because lookup() returns an empty string both for a missing key and for an
// empty translation; only the missing key falls back to itself.
QString LocaleManager::translate(const QString& key, const QString& table) {
    LocaleManager& manager = sharedManager();
    return manager.hasKey(key, table) ? manager.lookup(key, table) : key;
}

QString LocaleManager::getRealTable(const QString& table) {
    const QString name = table.isEmpty() ? QString::fromLatin1(kMainTable) : table;
    QMutexLocker lock(&m_mutex);
    const auto known = m_availableTables.constFind(name);
    if (known != m_availableTables.constEnd()) {
        return *known;
    }
    QString real = name;
    if (!m_localeIdentifier.isEmpty()) {
        const QString variant = name + u'-' + m_localeIdentifier;
        // Only the top strings directory decides whether a variant exists; the language directory
        // plays no part in this choice.
        if (!BundleResources::pathForResource(tableFileName(variant), kStringsDirectory).isEmpty()) {
            real = variant;
        }
    }
    m_availableTables.insert(name, real);
    return real;
}

QHash<QString, QString> LocaleManager::tableContents(const QString& realTable) {
    // QMutex is not recursive, so this must not be called with m_mutex held; getRealTable() has
    // released it by the time its result arrives here. Holding the lock while reading means two
    // threads cannot load the same table twice.
    QMutexLocker lock(&m_mutex);
    auto it = m_loadedTables.find(realTable);
    if (it == m_loadedTables.end()) {
        QString path;
        // The language code becomes a directory name, so it has to pass as a single path
        // component. For "fr" the first try is strings/fr/Localizable.json, then
        // strings/Localizable.json; keys of the two files are not merged.
        if (!m_languageCode.isEmpty() && BundleResources::isSafeComponent(m_languageCode)) {
            path =
                BundleResources::pathForResource(tableFileName(realTable), kStringsDirectory + u'/' + m_languageCode);
        }
        if (path.isEmpty()) {
            path = BundleResources::pathForResource(tableFileName(realTable), kStringsDirectory);
        }
        // An empty result is cached too, so a missing or unreadable table is tried once per
        // manager.
        it = m_loadedTables.insert(realTable, readTable(path));
    }
    return *it;
}

QString LocaleManager::lookup(const QString& key, const QString& table) {
    return tableContents(getRealTable(table)).value(key);
}

bool LocaleManager::hasKey(const QString& key, const QString& table) {
    return tableContents(getRealTable(table)).contains(key);
}

QStringList LocaleManager::keysOfTable(const QString& table) {
    return tableContents(getRealTable(table)).keys();
}

QStringList LocaleManager::categoriesLocalization() {
    QMutexLocker lock(&m_mutex);
    if (!m_categoriesLoaded) {
        // Set before reading, so a failed read is not repeated and the list stays empty.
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
        // The country group is added only behind an "ALL" group. With ALL = "a" and FR = "b", a
        // manager for FR gives [a, b]; without "ALL" the list is empty.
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
    // Replaces the whole stored list, the same one that LocalizationCellData reads and edits.
    UserDefaults::sharedInstance().setValue(QStringLiteral("Localizations"), availableCategoriesLocalization());
}
