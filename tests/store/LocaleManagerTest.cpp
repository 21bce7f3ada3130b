/*
 * Checks which string table answers for a country and language, how localisation groups are
 * chosen, and how resource names become paths. The fixture fills a temporary resource directory
 * with small JSON tables and a plist, and the tests read them through BundleResources and
 * LocaleManager. Some tests build their own LocaleManager, while the static calls go through the
 * one installed with setSharedManager. That manager and the resource directory are process-wide,
 * so tear-down resets both.
 */
#include "store/resources/LocaleManager.h"
#include "store/resources/BundleResources.h"

#include "common/TestSupport.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Parent directories are made first because QFile does not create them. WriteOnly truncates, so
// writing to an existing path replaces the file, which the plist test relies on. A failed ASSERT
// leaves only this helper, not the test that called it.
void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

class LocaleManagerTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test reads a half-prepared
    // directory.
    void SetUp() override {
        ASSERT_TRUE(resources.isValid());
        BundleResources::setResourceDirectory(resources.path());
        writeFile(resources.filePath("strings/Default Value.json"),
                  R"({"Visa": "Visa", "Card holder": "Card holder"})");
        // The FR table leaves out "Visa" so that a lookup can tell replacing the base table from
        // overlaying it.
        writeFile(resources.filePath("strings/Default Value-FR.json"), R"({"Card holder": "Titulaire"})");
        writeFile(resources.filePath("strings/Localizable.json"), R"({"ON": "On", "Wallet": "Wallet"})");
        writeFile(resources.filePath("strings/de/Localizable.json"), R"({"ON": "Ein"})");
        writeFile(resources.filePath("strings/PreviewGroup.json"), R"(not json)");
        writeFile(resources.filePath("localizationCategories.plist"),
                  R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>ALL</key><string>GROUP-ALL</string><key>FR</key><string>GROUP-FR</string></dict></plist>
)");
    }
    void TearDown() override {
        LocaleManager::resetSharedManager();
        BundleResources::setResourceDirectory(QString());
    }

    // TearDown runs before these members are destroyed, so the resource directory setting is
    // cleared while the temporary directory still exists.
    testsupport::ScopedHome home;
    QTemporaryDir resources;
};

TEST_F(LocaleManagerTest, CountryVariantReplacesTheWholeTable) {
    struct Case {
        const char* country;
        const char* language;
        const char* key;
        const char* table;
        const char* expected;
    };
    // An empty table name reads Localizable, so "ON" gives "On" for en and "Ein" for de, from the
    // de subdirectory. A missing key, a missing table and an unparsable one all give an empty
    // string, not the key.
    const Case cases[] = {
        {"FR", "fr", "Card holder", "Default Value", "Titulaire"},
        {"FR", "fr", "Visa", "Default Value", ""}, // the variant replaces the table, it does not overlay it
        {"US", "en", "Card holder", "Default Value", "Card holder"},
        {"", "en", "Card holder", "Default Value", "Card holder"},
        {"US", "en", "Missing key", "Default Value", ""},
        {"US", "en", "ON", "", "On"},
        {"DE", "de", "ON", "", "Ein"},
        {"US", "en", "Wallet", "PreviewGroup", ""}, // a damaged table reads as empty
        {"US", "en", "ON", "No Such Table", ""},
    };
    for (const auto& c : cases) {
        // Each row needs a fresh manager, because a manager keeps the table it first chose for a
        // name.
        LocaleManager manager(QString::fromLatin1(c.country), QString::fromLatin1(c.language));
        EXPECT_EQ(manager.lookup(QString::fromUtf8(c.key), QString::fromUtf8(c.table)), QString::fromUtf8(c.expected))
            << c.country << " " << c.key;
    }
}

TEST_F(LocaleManagerTest, TableChoiceIsMadeOncePerName) {
    LocaleManager manager(QStringLiteral("IT"));
    EXPECT_EQ(manager.getRealTable(QStringLiteral("Default Value")), QStringLiteral("Default Value"));
    // The variant appears only after the first request. The existing manager must stay with the
    // base table, while a new one for the same country picks "Default Value-IT".
    writeFile(resources.filePath("strings/Default Value-IT.json"), R"({"Visa": "Carta"})");
    EXPECT_EQ(manager.getRealTable(QStringLiteral("Default Value")), QStringLiteral("Default Value"));
    EXPECT_EQ(LocaleManager(QStringLiteral("IT")).getRealTable(QStringLiteral("Default Value")),
              QStringLiteral("Default Value-IT"));
}

TEST_F(LocaleManagerTest, TranslateFallsBackToTheKey) {
    LocaleManager::setSharedManager(std::make_unique<LocaleManager>(QStringLiteral("US")));
    EXPECT_EQ(LocaleManager::translate(QStringLiteral("ON")), QStringLiteral("On"));
    EXPECT_EQ(LocaleManager::translate(QStringLiteral("Untranslated")), QStringLiteral("Untranslated"));
    // translate hands back the key when nothing is found, but localizeString with an empty second
    // argument gives an empty string for the same key.
    EXPECT_EQ(LocaleManager::localizeString(QStringLiteral("Untranslated"), QString()), QString());
}

TEST_F(LocaleManagerTest, LocalisationGroupsAreAllThenCountry) {
    struct Case {
        const char* country;
        QStringList expected;
    };
    const Case cases[] = {
        {"FR", {QStringLiteral("GROUP-ALL"), QStringLiteral("GROUP-FR")}},
        {"JP", {QStringLiteral("GROUP-ALL")}},
        {"", {QStringLiteral("GROUP-ALL")}},
    };
    for (const auto& c : cases) {
        LocaleManager::setSharedManager(std::make_unique<LocaleManager>(QString::fromLatin1(c.country)));
        EXPECT_EQ(LocaleManager::availableCategoriesLocalization(), c.expected) << c.country;
    }
    // The manager installed last has an empty country, so only the ALL group is written to the
    // defaults.
    LocaleManager::updateCategoriesLocalization();
    EXPECT_EQ(UserDefaults::sharedInstance().value(QStringLiteral("Localizations")).toStringList(),
              QStringList{QStringLiteral("GROUP-ALL")});

    // The plist now has no ALL entry. The result must then be empty even for FR, whose own group
    // is still listed.
    writeFile(
        resources.filePath("localizationCategories.plist"),
        R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>FR</key><string>GROUP-FR</string></dict></plist>)");
    LocaleManager::setSharedManager(std::make_unique<LocaleManager>(QStringLiteral("FR")));
    EXPECT_TRUE(LocaleManager::availableCategoriesLocalization().isEmpty());
}

TEST_F(LocaleManagerTest, ResourceNamesCannotLeaveTheResourceDirectory) {
    writeFile(resources.filePath("IconCategory_Box.png"), "png");
    EXPECT_FALSE(BundleResources::pathForImageNamed(QStringLiteral("IconCategory_Box")).isEmpty());
    // A name without an extension finds the png file, so both spellings must lead to the same
    // path.
    EXPECT_EQ(BundleResources::pathForImageNamed(QStringLiteral("IconCategory_Box.png")),
              BundleResources::pathForImageNamed(QStringLiteral("IconCategory_Box")));
    // Separators, parent steps, an empty name and a control character are each refused by both
    // lookups, and an empty path is the sign of refusal.
    for (const char* hostile : {"../secret.png", "/etc/passwd", "..", "a/b.png", "", "x\n.png"}) {
        EXPECT_TRUE(BundleResources::pathForImageNamed(QString::fromUtf8(hostile)).isEmpty()) << hostile;
        EXPECT_TRUE(BundleResources::pathForResource(QString::fromUtf8(hostile)).isEmpty()) << hostile;
    }
    EXPECT_TRUE(
        BundleResources::pathForResource(QStringLiteral("Default Value.json"), QStringLiteral("../strings")).isEmpty());
    // The same file name is found once the subdirectory is a plain name, so the empty result above
    // comes from the subdirectory argument.
    EXPECT_FALSE(
        BundleResources::pathForResource(QStringLiteral("Default Value.json"), QStringLiteral("strings")).isEmpty());
}

} // namespace
