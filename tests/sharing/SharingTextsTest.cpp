/*
 * Checks that the sharing texts come from the current language's string table, with values filled
 * in after the lookup. A French table written into a temporary home becomes the current language,
 * then mail subjects, the availability period, alerts, the mail body and picture search words are
 * compared with their French forms. The table and the alert recorder are process-wide settings, so
 * both are put back at the end.
 */
#include "SharingTestDoubles.h"

#include "common/TestSupport.h"
#include "sharing/SharingAvailableTimeManager.h"
#include "sharing/SharingItems.h"
#include "sharing/SharingMailBody.h"
#include "sharing/imagesearch/GoogleUtil.h"
#include "store/resources/BundleResources.h"
#include "store/resources/LocaleManager.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// A French main string table in a resource folder of the test's own, made the current language while it lives.
class FrenchTable {
public:
    explicit FrenchTable(const testsupport::ScopedHome& home) {
        QDir(home.path()).mkpath(QStringLiteral("res/strings/fr"));
        QFile table(home.filePath(QStringLiteral("res/strings/fr/Localizable.json")));
        EXPECT_TRUE(table.open(QIODevice::WriteOnly));
        table.write(R"({
            "%1 wants to securely share %2 with you": "%1 veut partager %2 avec vous",
            "No title": "Sans titre", "items": "fiches", "hours": "heures", "For %1": "Pour %1",
            "Error while sharing your items": "Partage impossible", "There is nothing to share.": "Rien <à> partager.",
            "Email is incorrect or missing": "Adresse absente",
            "The following mails address are not valid": "Adresses non valides",
            "Open in quiVern": "Ouvrir <dans> quiVern", "The data will be automatically erased within %1": "Effacé dans %1",
            "New Category": "Nouvelle catégorie", "icon": "icône"
        })");
        // Closing writes out what is still buffered, so the table is whole on disk before the
        // resource folder points to it.
        table.close();
        BundleResources::setResourceDirectory(home.filePath(QStringLiteral("res")));
        LocaleManager::setSharedManager(std::make_unique<LocaleManager>(QStringLiteral("FR"), QStringLiteral("fr")));
    }
    ~FrenchTable() {
        LocaleManager::resetSharedManager();
        BundleResources::setResourceDirectory(QString());
    }
    // A copy's destructor would reset the shared language while the first object still needs it.
    FrenchTable(const FrenchTable&) = delete;
    FrenchTable& operator=(const FrenchTable&) = delete;
};

// Every text the service makes is looked up before its values are filled in; user texts are never looked up.
TEST(SharingTexts, ComeFromTheMainStringTable) {
    testsupport::ScopedHome home;
    // Declared after the home, so it is destroyed first, while the folder it names still exists.
    const FrenchTable french(home);
    auto alerts = std::make_shared<RecordingAlerts>();
    SharingAlerts::setInstance(alerts);

    EXPECT_EQ(SharingItems::subject(QStringLiteral("Bob"), {std::nullopt}),
              QString::fromUtf8("Bob veut partager \"Sans titre\" avec vous"));
    // Two items give a count instead of a title: %2 becomes "2 fiches".
    EXPECT_EQ(SharingItems::subject(QStringLiteral("Bob"), {std::nullopt, QStringLiteral("items")}),
              QString::fromUtf8("Bob veut partager 2 fiches avec vous"));

    const auto day = SharingAvailableTimeManager::sharedInstance().currentSharingAvailableTimeManagerObject();
    ASSERT_TRUE(day);
    EXPECT_EQ(day->title, QStringLiteral("24 heures"));
    // Nested lookup: "24 heures" is itself the value put into "Pour %1".
    EXPECT_EQ(day->sumary, QStringLiteral("Pour 24 heures"));

    SharingItems sharing;
    sharing.sendWithValidMail({QStringLiteral("ann@example.org")}, {}, QStringLiteral("123456"), {}, {});
    // The alert may come only after the send has returned, hence the wait.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !alerts->titles.isEmpty(); }));
    EXPECT_EQ(alerts->titles.last(), QStringLiteral("Partage impossible"));
    EXPECT_EQ(alerts->messages.last(), QString::fromUtf8("Rien <à> partager."));
    // "No title" is also a key of the table, so a lookup of the typed address would show up as
    // "Sans titre".
    EXPECT_FALSE(SharingItems::checkReceiversMails({QStringLiteral("No title")}, std::nullopt, false));
    EXPECT_EQ(alerts->titles.last(), QStringLiteral("Adresse absente"));
    EXPECT_EQ(alerts->messages.last(), QStringLiteral("Adresses non valides: No title"));

    SharingMailBody::Params body;
    body.periodTitle = day->title;
    body.senderName = QStringLiteral("Bob");
    const QString html = SharingMailBody::html(body);
    // The translation's angle brackets must arrive escaped in the HTML, whereas the alert above
    // keeps them plain.
    EXPECT_TRUE(html.contains(QStringLiteral("'>Ouvrir &lt;dans&gt; quiVern &#11015;"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QString::fromUtf8("Effacé dans 24 heures.<br>"))) << html.toStdString();

    // The translated default category name gives no search words; another title gets the
    // translated "icon" appended.
    EXPECT_EQ(GoogleUtil::googleCriteriaWithTitle(QString::fromUtf8("Nouvelle catégorie")), QString());
    EXPECT_EQ(GoogleUtil::googleCriteriaWithTitle(QStringLiteral("Banque")), QString::fromUtf8("Banque icône"));
    SharingAlerts::setInstance(nullptr);
}

} // namespace
