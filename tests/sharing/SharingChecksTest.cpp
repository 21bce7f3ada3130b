/*
 * Checks the rules around a share one by one: which mail addresses, service addresses and links
 * are accepted, how the mail subject and template are chosen, how long a share stays available,
 * and how the six-digit key is made, shown and typed. Tables pair inputs with expected results.
 * Two tests touch state that outlives a single call: the receivers check swaps in a recording
 * alert object and takes it out at the end, and the availability test writes the user defaults.
 */
#include "SharingTestDoubles.h"

#include "common/TestSupport.h"
#include "platform/UserDefaults.h"
#include "sharing/SharingAccessKey.h"
#include "sharing/SharingAvailableTimeManager.h"
#include "sharing/SharingItems.h"
#include "sharing/SharingKeyEntry.h"
#include "sharing/SharingLink.h"
#include "sharing/SharingSettings.h"

#include <gtest/gtest.h>

namespace {

TEST(SharingChecks, AddressTest) {
    // The set allowed before the @ is wider than in the domain: _ passes in a.b_c%d+e-f, while
    // exa_mple is refused. The last label must be two or more letters, so c0m fails on its digit.
    // The row with a newline would pass if only one line or a prefix had to match.
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"ann@example.org", true},     {"a.b_c%d+e-f@mail.example.co", true},
        {"ann@example.museum", true},  {"ann@example.travelling", true}, // any top-level domain of 2+ letters
        {"ann@example.f", false},      {"ann@example.c0m", false},
        {"ann@localhost", false},      {"ann@@example.org", false},
        {" ann@example.org", false},   {"ann@example.org ", false}, // a full match: no blanks around
        {"ann@example.org\nx", false}, {"", false},
        {"<ann@example.org>", false},  {"ann@exa_mple.org", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SharingItems::NSStringIsValidEmail(QString::fromUtf8(c.text)), c.valid) << c.text;
}

TEST(SharingChecks, ReceiversCheck) {
    auto alerts = std::make_shared<RecordingAlerts>();
    SharingAlerts::setInstance(alerts);
    const QString notValid = QStringLiteral("The following mails address are not valid: ");
    // Receivers are trimmed, empty ones skipped and repeats dropped, so the first row's three
    // entries give one address. Comparison is exact, which keeps Ann@ and ann@ apart.
    const struct {
        const char* name;
        QStringList receivers;
        // Null or an empty string means there is no sender to check; blanks count as a sender and
        // fail. The alert then quotes the sender untrimmed, whereas receivers are quoted trimmed,
        // without the blanks around y@z.
        std::optional<QString> sender;
        std::optional<QStringList> result;
        QString title;
        QString message;
    } cases[] = {
        {"repeat with blanks and an empty element",
         {QStringLiteral("ann@example.org"), QStringLiteral("  ann@example.org\n"), QString()},
         std::nullopt,
         QStringList{QStringLiteral("ann@example.org")},
         {},
         {}},
        {"letter case makes another address",
         {QStringLiteral("Ann@example.org"), QStringLiteral("ann@example.org")},
         QString(),
         QStringList{QStringLiteral("Ann@example.org"), QStringLiteral("ann@example.org")},
         {},
         {}},
        {"invalid entries listed",
         {QStringLiteral("x"), QStringLiteral("ann@example.org"), QStringLiteral(" y@z ")},
         std::nullopt,
         std::nullopt,
         QStringLiteral("Email is incorrect or missing"),
         notValid + QStringLiteral("x, y@z")},
        {"nothing valid",
         {QStringLiteral(" "), QString()},
         std::nullopt,
         std::nullopt,
         QStringLiteral("Email is incorrect or missing"),
         QStringLiteral("Please enter at least one valid recipient email address")},
        {"sender of blanks",
         {QStringLiteral("ann@example.org")},
         QStringLiteral("   "),
         std::nullopt,
         QStringLiteral("Your mail is invalid"),
         notValid + QStringLiteral("   ")},
        {"invalid sender wins over invalid receivers",
         {QStringLiteral("x")},
         QStringLiteral("bob@"),
         std::nullopt,
         QStringLiteral("Your mail is invalid"),
         notValid + QStringLiteral("bob@")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder is shared by all rows, so without clearing, value(0) would return an
        // earlier row's alert.
        alerts->titles.clear();
        alerts->messages.clear();
        EXPECT_EQ(SharingItems::checkReceiversMails(c.receivers, c.sender, true), c.result);
        EXPECT_EQ(alerts->titles.value(0), c.title);
        EXPECT_EQ(alerts->messages.value(0), c.message);
        EXPECT_LE(alerts->titles.size(), 1);
        EXPECT_EQ(SharingItems::checkReceiversMailsWithoutError(c.receivers),
                  std::any_of(c.receivers.begin(), c.receivers.end(),
                              [](const QString& r) { return SharingItems::NSStringIsValidEmail(r.trimmed()); }));
    }
    SharingAlerts::setInstance(nullptr);
}

TEST(SharingChecks, ServiceAddressesFromSettings) {
    // Text without a scheme gets https, an explicit http is kept, and blanks around it are cut.
    // Scheme and host come back in lower case. The ftp, file and javascript rows give an empty
    // address.
    const struct {
        const char* text;
        const char* address; // empty: refused
    } cases[] = {{"share.example.org/api", "https://share.example.org/api"},
                 {" http://127.0.0.1:8080 ", "http://127.0.0.1:8080"},
                 {"HTTPS://Example.org", "https://example.org"},
                 {"ftp://example.org", ""},
                 {"file:///etc/passwd", ""},
                 {"javascript:alert(1)", ""},
                 {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(SharingSettings::webAddress(QString::fromUtf8(c.text)).toString(), QString::fromUtf8(c.address))
            << c.text;
}

TEST(SharingChecks, SubjectAndLanguage) {
    const QString bob = QStringLiteral("Bob");
    // One item is quoted by title; a null and an empty title both read as No title. With several
    // items only the number is given, and untitled ones count as well.
    EXPECT_EQ(SharingItems::subject(bob, {QStringLiteral("Bank")}),
              QStringLiteral("Bob wants to securely share \"Bank\" with you"));
    EXPECT_EQ(SharingItems::subject(bob, {std::nullopt}),
              QStringLiteral("Bob wants to securely share \"No title\" with you"));
    EXPECT_EQ(SharingItems::subject(bob, {QString()}),
              QStringLiteral("Bob wants to securely share \"No title\" with you"));
    EXPECT_EQ(SharingItems::subject(bob, {QStringLiteral("a"), std::nullopt, QStringLiteral("c")}),
              QStringLiteral("Bob wants to securely share 3 items with you"));
    // With the title left out, a single item is only counted.
    EXPECT_EQ(SharingItems::subject(bob, {QStringLiteral("Bank")}, false),
              QStringLiteral("Bob wants to securely share 1 item with you"));

    const QVariantMap templates{{QStringLiteral("en"), QStringLiteral("EnTemplate")},
                                {QStringLiteral("fr"), QStringLiteral("FrTemplate")},
                                {QStringLiteral("zh"), QStringLiteral("ZhTemplate")}};
    // Three outcomes to keep apart: a configured code takes its own template, a regional form or
    // an empty list takes en, and de yields an empty id and not the English one. With zh before
    // fr, the first language decides.
    const struct {
        QStringList languages;
        QString id;
    } cases[] = {
        {{QStringLiteral("fr")}, QStringLiteral("FrTemplate")},
        {{QStringLiteral("zh"), QStringLiteral("fr")}, QStringLiteral("ZhTemplate")},
        {{QStringLiteral("fr-CA")}, QStringLiteral("EnTemplate")}, // regional forms take the "en" template
        {{QStringLiteral("zh-Hans")}, QStringLiteral("EnTemplate")},
        {{QStringLiteral("de")}, QString()}, // a known code whose template is not configured
        {{}, QStringLiteral("EnTemplate")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SharingItems::languageTemplateId(c.languages, templates), c.id)
            << c.languages.join(',').toStdString();
}

TEST(SharingChecks, AvailabilityPeriods) {
    testsupport::ScopedHome home;
    SharingAvailableTimeManager& periods = SharingAvailableTimeManager::sharedInstance();
    // The order matters here: list[3] must be 24 hours and list[4] 3 days for the checks below.
    const QList<SharingAvailableTimeManagerObject> list = periods.availableValues();
    QStringList titles;
    QList<qint64> minutes;
    for (const auto& p : list) {
        titles << p.title;
        minutes << p.availablePeriod;
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("10 minutes"), QStringLiteral("30 minutes"), QStringLiteral("1 hour"),
                                   QStringLiteral("24 hours"), QStringLiteral("3 days"), QStringLiteral("1 week")}));
    // In minutes: 3 days are 3 × 1440 = 4320, a week is 7 × 1440 = 10080.
    EXPECT_EQ(minutes, (QList<qint64>{10, 30, 60, 1440, 4320, 10080}));
    EXPECT_EQ(list[3].sumary, QStringLiteral("For 24 hours"));
    EXPECT_TRUE(list[3].description.isEmpty());

    // Nothing stored and a stored 0 both mean the default of 1440 minutes. A number that matches
    // no period, such as 45, gives no object, and so does text that is not a number; numeric text
    // is converted.
    const struct {
        QVariant stored;
        std::optional<qint64> current;
    } cases[] = {{QVariant(), 1440},
                 {qint64(0), 1440},
                 {qint64(45), std::nullopt},
                 {QStringLiteral("4320"), 4320},
                 {QStringLiteral("soon"), std::nullopt},
                 {qint64(10), 10}};
    UserDefaults& defaults = UserDefaults::sharedInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        ASSERT_TRUE(defaults.setValue(SharingSettings::available, c.stored));
        const auto current = periods.currentSharingAvailableTimeManagerObject();
        EXPECT_EQ(current ? std::optional<qint64>(current->availablePeriod) : std::nullopt, c.current);
    }
    ASSERT_TRUE(periods.setCurrentSharingAvailableTimeManagerObject(list[4]));
    EXPECT_EQ(defaults.integerForKey(SharingSettings::available), 4320);
    EXPECT_EQ(periods.currentSharingAvailableTimeManagerObject()->title, QStringLiteral("3 days"));
}

TEST(SharingChecks, AccessKeyKeepsItsLeadingZeros) {
    bool sawLeadingZero = false;
    // If the ten digits are equally likely, one key in ten starts with 0, and the chance of none
    // in 2000 is 0.9^2000, about 10^-91. So a failure points to lost zeros and not to bad luck.
    for (int i = 0; i < 2000; ++i) {
        const QString key = SharingAccessKey::generate();
        ASSERT_TRUE(SharingAccessKey::isValid(key)) << key.toStdString();
        sawLeadingZero = sawLeadingZero || key.startsWith(QLatin1Char('0'));
    }
    EXPECT_TRUE(sawLeadingZero) << "about 200 of 2000 keys start with 0";
    EXPECT_EQ(SharingAccessKey::display(QStringLiteral("007042")), QStringLiteral("007 042"));
    // The full-width digits are digits in Unicode, so a test for any digit character would let
    // them through; they must be refused all the same.
    for (const char* bad : {"12345", "1234567", "12345a", "１２３４５６", " 12345"})
        EXPECT_FALSE(SharingAccessKey::isValid(QString::fromUtf8(bad))) << bad;
}

TEST(SharingChecks, ShareLinks) {
    const struct {
        const char* link;
        bool accepted;
        const char* mail;
        const char* key;
    } cases[] = {
        {"quivern://sharing/import?objectId=Ab12Cd34Ef&mail=ann@example.org", true, "ann@example.org", ""},
        {"quivern://sharing/import?objectId=Ab12Cd34Ef&mail=ann%2Bwork%40example.org&accessKey=004211", true,
         "ann+work@example.org", "004211"},
        {"quivern://sharing/import?objectId=Ab12Cd34Ef&mail=ann@example.org&accessKey=12345", true, "ann@example.org",
         ""}, // a key of another length is ignored
        {"quivern://sharing/import?objectId=Ab12Cd34Ef&mail=ann@example.org&accessKey=12a456", true, "ann@example.org",
         ""},
        {"quivern://sharing/import?objectId=../../x&mail=ann@example.org", false, "", ""},
        {"quivern://sharing/import?objectId=Ab12%26Cd&mail=ann@example.org", false, "", ""},
        {"quivern://sharing/import?objectId=Ab12Cd34Ef", false, "", ""},
        {"quivern://sharing/import?objectId=Ab12Cd34Ef&mail=not-an-address", false, "", ""},
        {"quivern://sharing/import?objectId=A&objectId=B&mail=ann@example.org", false, "", ""},
        {"quivern://sharing/other?objectId=Ab12Cd34Ef&mail=ann@example.org", false, "", ""},
        {"https://sharing/import?objectId=Ab12Cd34Ef&mail=ann@example.org", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const std::optional<SharingLink> link = SharingLink::parse(QUrl(QString::fromUtf8(c.link)));
        ASSERT_EQ(link.has_value(), c.accepted);
        if (link) {
            EXPECT_EQ(link->mail, QString::fromUtf8(c.mail));
            EXPECT_EQ(link->accessKey, QString::fromUtf8(c.key));
        }
    }
    // A link only names the pending import.
    SharingItems sharing(std::make_shared<BackendClient>(BackendClient::Config{}));
    // Rows are picked by position: 1 carries the key 004211, 4 has the objectId ../../x. A row
    // inserted before them changes what is tested here.
    EXPECT_TRUE(sharing.setPendingImportFromLink(QUrl(QString::fromUtf8(cases[1].link))));
    EXPECT_EQ(sharing.itemSharedId, QStringLiteral("Ab12Cd34Ef"));
    EXPECT_EQ(sharing.itemSharedPIN, QStringLiteral("004211"));
    EXPECT_FALSE(sharing.setPendingImportFromLink(QUrl(QString::fromUtf8(cases[4].link))));
    EXPECT_EQ(sharing.itemSharedId, QStringLiteral("Ab12Cd34Ef")) << "a refused link changes nothing";
}

TEST(SharingChecks, SixDigitEntry) {
    using Key = SharingKeyEntry::Key;
    // Writes the state as one string: the six fields, with # for a blank one, then @ and the index
    // of the current field. 1234##@4 is four digits with the fifth field current.
    const auto fields = [](const SharingKeyEntry& e) {
        QString shown;
        for (int i = 0; i < 6; ++i)
            shown += e.field(i);
        return shown + QLatin1Char('@') + QString::number(e.index());
    };
    SharingKeyEntry entry;
    EXPECT_EQ(fields(entry), QStringLiteral("######@0"));
    EXPECT_FALSE(entry.canImport());

    // The index moves on with each digit but stops at 5, so after the sixth digit the last field
    // stays current.
    for (const char* digit : {"1", "2", "3", "4", "5", "6"})
        entry.keyUp(Key::Other, QString::fromLatin1(digit));
    EXPECT_EQ(fields(entry), QStringLiteral("123456@5"));
    EXPECT_TRUE(entry.canImport());
    entry.keyUp(Key::Other, QStringLiteral("9"));
    EXPECT_EQ(fields(entry), QStringLiteral("123459@5")) << "a seventh digit replaces the sixth";
    entry.keyUp(Key::Other, QStringLiteral("x"));
    entry.keyUp(Key::Return);
    EXPECT_EQ(fields(entry), QStringLiteral("123459@5"));

    entry.keyUp(Key::Delete);
    EXPECT_EQ(fields(entry), QStringLiteral("12345#@5")) << "Delete blanks the field and stays";
    EXPECT_FALSE(entry.canImport());
    entry.keyUp(Key::Delete);
    EXPECT_EQ(fields(entry), QStringLiteral("1234##@4")) << "a second Delete moves left";
    // Five steps left from index 4 are one more than needed, so the index must stop at 0.
    entry.keyUp(Key::Left);
    entry.keyUp(Key::Left);
    entry.keyUp(Key::Left);
    entry.keyUp(Key::Left);
    entry.keyUp(Key::Left);
    EXPECT_EQ(entry.index(), 0);
    entry.keyUp(Key::Right);
    EXPECT_EQ(entry.index(), 1);

    entry.reset();
    // At index 0 a blank field has no left neighbour, so Delete must leave everything alone.
    entry.keyUp(Key::Delete);
    EXPECT_EQ(fields(entry), QStringLiteral("######@0"));

    // A paste is taken whole or not at all: exactly six digits fill the fields and put the index
    // at 5. 12 456 has six characters, but one is a blank.
    const struct {
        const char* pasted;
        const char* after;
    } pastes[] = {{"042042", "042042@5"},
                  {"12345", "######@0"},
                  {"1234567", "######@0"},
                  {"abcdef", "######@0"},
                  {"12 456", "######@0"}};
    for (const auto& p : pastes) {
        SharingKeyEntry pasted;
        pasted.textChanged(QString::fromLatin1(p.pasted));
        EXPECT_EQ(fields(pasted), QString::fromLatin1(p.after)) << p.pasted;
    }
    SharingKeyEntry fromLink;
    EXPECT_TRUE(fromLink.fillFromLink(QStringLiteral("000001")));
    EXPECT_EQ(fromLink.key(), QStringLiteral("000001"));
}

} // namespace
