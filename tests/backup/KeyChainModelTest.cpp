#include "KeyChainFakeSource.h"

#include "backup/keychain/KeyChainModel.h"
#include "backup/keychain/KeyChainObjectWeb.h"
#include "model/ModelFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Entry = SecretSource::Entry;

QStringList groupIDs(const KeyChainModel& model) {
    QStringList ids;
    for (const KeyChainTypePtr& group : model.types())
        ids.append(group->uniqueID());
    return ids;
}

// "title|account|server|protocol" of every entry of a group, in the group's order.
QStringList describe(const KeyChainTypePtr& group) {
    QStringList lines;
    for (const KeyChainObjectPtr& object : group->keyChainObjects())
        lines.append(
            QStringList{object->cellTitle(), object->accountName(), object->server(), object->protocolCode()}.join(
                QLatin1Char('|')));
    return lines;
}

// The store answers in any order: whatever the order, two entries for one account on one server leave the HTTPS
// one, and of two with the same protocol the newer one.
TEST(KeyChainModelReadingTest, DuplicatesFollowOneRuleInAnyOrder) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
        auto source = std::make_shared<KeyChainFakeSource>();
        source->seed = seed;
        source
            ->addInternet(QStringLiteral("Example plain"), QStringLiteral("alice"), QStringLiteral("example.com"),
                          QStringLiteral("http"), QStringLiteral("p1"))
            .modified = QDateTime::fromSecsSinceEpoch(1'800'000'000);
        source->addInternet(QStringLiteral("Example secure"), QStringLiteral("alice"), QStringLiteral("example.com"),
                            QStringLiteral("https"), QStringLiteral("p2"));
        source->addInternet(QStringLiteral("Shop old"), QStringLiteral("bob"), QStringLiteral("shop.test"),
                            QStringLiteral("https"), QStringLiteral("p3"));
        source
            ->addInternet(QStringLiteral("Shop new"), QStringLiteral("bob"), QStringLiteral("shop.test"),
                          QStringLiteral("https"), QStringLiteral("p4"))
            .modified = QDateTime::fromSecsSinceEpoch(1'750'000'000);
        // Same server, other account: both stay.
        source->addInternet(QStringLiteral("Shop carol"), QStringLiteral("carol"), QStringLiteral("shop.test"),
                            QStringLiteral("http"), QStringLiteral("p5"));
        const KeyChainModel model(source);
        ASSERT_EQ(groupIDs(model), QStringList{QStringLiteral("1-web")}) << "seed " << seed;
        EXPECT_EQ(describe(model.types().first()),
                  (QStringList{QStringLiteral("Example secure|alice|example.com|https"),
                               QStringLiteral("Shop carol|carol|shop.test|http"),
                               QStringLiteral("Shop new|bob|shop.test|https")}))
            << "seed " << seed;
    }
}

// Which entries are offered and in which groups: mail and file-share protocols and entries without an account
// are left out; FTP passwords are web entries in the FTP group; a failed Wi-Fi query gives no Wi-Fi group.
TEST(KeyChainModelReadingTest, KindsGroupsAndAddresses) {
    auto source = std::make_shared<KeyChainFakeSource>();
    source->addInternet(QStringLiteral("mail"), QStringLiteral("a"), QStringLiteral("imap.test"),
                        QStringLiteral("imap"), QStringLiteral("x"));
    source->addInternet(QStringLiteral("share"), QStringLiteral("a"), QStringLiteral("nas.test"), QStringLiteral("smb"),
                        QStringLiteral("x"));
    source->addInternet(QStringLiteral("anonymous"), QString(), QStringLiteral("web.test"), QStringLiteral("https"),
                        QStringLiteral("x"));
    source->addInternet(QStringLiteral("files"), QStringLiteral("f"), QStringLiteral("ftp.test"), QStringLiteral("ftp"),
                        QStringLiteral("x"));
    source->addInternet(QStringLiteral("zeta"), QStringLiteral("z"), QStringLiteral("z.test"), QStringLiteral("https"),
                        QStringLiteral("x"), QStringLiteral("/login"));
    source->addInternet(QStringLiteral("Alpha"), QStringLiteral("y"), QStringLiteral("proxy.test"),
                        QStringLiteral("http-proxy"), QStringLiteral("x"));
    source->wifi = std::nullopt;
    const KeyChainModel model(source);
    ASSERT_EQ(groupIDs(model), (QStringList{QStringLiteral("1-web"), QStringLiteral("2-FTP")}));
    // Titles sorted without regard to case.
    EXPECT_EQ(describe(model.types().at(0)),
              (QStringList{QStringLiteral("Alpha|y|proxy.test|http-proxy"), QStringLiteral("zeta|z|z.test|https")}));
    const auto address = [](const KeyChainObjectPtr& object) {
        return std::dynamic_pointer_cast<KeyChainObjectWeb>(object)->internetURL();
    };
    EXPECT_EQ(address(model.types().at(0)->keyChainObjects().at(0)), QStringLiteral("proxy.test"));
    EXPECT_EQ(address(model.types().at(0)->keyChainObjects().at(1)), QStringLiteral("https://z.test/login"));
    EXPECT_EQ(address(model.types().at(1)->keyChainObjects().at(0)), QStringLiteral("ftp.test"));
    EXPECT_EQ(model.types().at(0)->typeDescription(), QStringLiteral("Web Account"));

    // With Wi-Fi networks their group comes last.
    source->wifi = QList<Entry>{};
    source->addWifi(QStringLiteral("Home"), QStringLiteral("w"));
    source->addWifi(QString(), QStringLiteral("w"));
    const KeyChainModel withWifi(source);
    EXPECT_EQ(groupIDs(withWifi),
              (QStringList{QStringLiteral("1-web"), QStringLiteral("2-FTP"), QStringLiteral("5-WIFI")}));
    EXPECT_EQ(withWifi.types().last()->keyChainObjects().size(), 1);
}

// Ticks: one of three gives the mixed state and "(1/3)"; the group's state ticks or clears all; the group, its
// entry and the model announce each change.
TEST(KeyChainModelReadingTest, SelectionStates) {
    auto source = std::make_shared<KeyChainFakeSource>();
    for (const char* name : {"a", "b", "c"})
        source->addInternet(QString::fromLatin1(name), QString::fromLatin1(name), QStringLiteral("s.test"),
                            QStringLiteral("https"), QStringLiteral("x"));
    KeyChainModel model(source);
    const KeyChainTypePtr group = model.types().first();
    QSignalSpy groupSpy(group.get(), &KeyChainType::valueChanged);
    QSignalSpy modelSpy(&model, &KeyChainModel::valueChanged);
    EXPECT_EQ(group->selectionState(), 0);
    EXPECT_FALSE(model.hasObjectToImport());

    group->keyChainObjects().at(1)->setSelected(true);
    EXPECT_EQ(group->selectionState(), -1);
    EXPECT_EQ(group->itemCountDescription(), QStringLiteral("(1/3)"));
    EXPECT_TRUE(group->selected());
    EXPECT_TRUE(model.hasObjectToImport());
    EXPECT_EQ(group->keyChainObjects().at(1)->cellIsSelectedStr(), QString(QChar(0x2611)));
    EXPECT_FALSE(groupSpy.isEmpty());
    EXPECT_FALSE(modelSpy.isEmpty());

    const struct {
        int state;
        int expected;
    } cases[] = {{-1, 1}, {0, 0}, {1, 1}, {7, 1}};
    for (const auto& c : cases) {
        group->setSelectionState(c.state);
        EXPECT_EQ(group->selectionState(), c.expected) << "set " << c.state;
    }
    EXPECT_EQ(model.selectedKeyChainObjects().size(), 3);
}

class KeyChainImportTest : public ModelFixture {};

QString field(const ItemICPtr& item, const char* name) {
    return item->getValueForFieldName(QString::fromLatin1(name)).value_or(QStringLiteral("<none>"));
}

// The ticked entries become items of a new category: web entries with address, account and password, a refused
// password as an empty field, Wi-Fi networks with their name; only ticked entries are asked for, and every
// password is gone from memory afterwards.
TEST_F(KeyChainImportTest, TickedEntriesBecomeItems) {
    auto source = std::make_shared<KeyChainFakeSource>();
    source->addInternet(QStringLiteral("Bank"), QStringLiteral("alice"), QStringLiteral("bank.test"),
                        QStringLiteral("https"), QStringLiteral("s3;cr\"et"), QStringLiteral("/in"));
    source->addInternet(QStringLiteral("Forum"), QStringLiteral("al"), QStringLiteral("forum.test"),
                        QStringLiteral("http"), QStringLiteral("refused-one"));
    source->addInternet(QStringLiteral("Untouched"), QStringLiteral("u"), QStringLiteral("u.test"),
                        QStringLiteral("http"), QStringLiteral("never-read"));
    source->addWifi(QStringLiteral("Home"), QStringLiteral("wifi-pass"));
    source->refused.insert(source->internet->at(1).reference);
    KeyChainModel model(source);
    for (const KeyChainTypePtr& group : model.types())
        for (const KeyChainObjectPtr& object : group->keyChainObjects())
            object->setSelected(object->cellTitle() != QLatin1String("Untouched"));

    model.retrieveAllPassword();
    EXPECT_FALSE(source->asked.contains(source->internet->at(2).reference));
    const CatICPtr category = model.saveSelectedKeyChain();
    ASSERT_TRUE(category);
    EXPECT_EQ(category->localizedName(), QStringLiteral("Import from Keychain"));
    for (const KeyChainObjectPtr& object : model.selectedKeyChainObjects())
        EXPECT_FALSE(object->password().has_value());

    QHash<QString, ItemICPtr> byTitle;
    for (const ItemICPtr& item : category->itemICInCategory())
        byTitle.insert(item->title().value_or(QString()), item);
    ASSERT_EQ(byTitle.size(), 3);
    const ItemICPtr bank = byTitle.value(QStringLiteral("Bank"));
    ASSERT_TRUE(bank);
    EXPECT_EQ(field(bank, "Url"), QStringLiteral("https://bank.test/in"));
    EXPECT_EQ(field(bank, "Username"), QStringLiteral("alice"));
    EXPECT_EQ(field(bank, "Password"), QStringLiteral("s3;cr\"et"));
    const ItemICPtr forum = byTitle.value(QStringLiteral("Forum"));
    ASSERT_TRUE(forum);
    EXPECT_EQ(forum->getValueForFieldName(QStringLiteral("Password")).value_or(QString()), QString());
    const ItemICPtr home = byTitle.value(QStringLiteral("Home"));
    ASSERT_TRUE(home);
    EXPECT_EQ(field(home, "Network Name"), QStringLiteral("Home"));
    EXPECT_EQ(field(home, "Password"), QStringLiteral("wifi-pass"));
}

// A secret comes in byte for byte or not at all: UTF-8 text (a NUL included, up to the cap) becomes the password
// exactly; bytes that are not text, a leading byte-order mark (which a text field drops) and anything past the cap
// make no item and are listed with their reason. When no ticked entry can be imported, nothing is made.
TEST_F(KeyChainImportTest, SecretsComeInExactOrAreListedAsLeftOut) {
    constexpr qsizetype cap = SecretSource::kMaxSecretBytes;
    const struct {
        const char* title;
        QByteArray secret;
        KeyChainObject::SecretProblem problem;
    } cases[] = {
        {"Plain", "s3cr\xC3\xA9t", KeyChainObject::SecretProblem::None},
        {"Nul", QByteArray("ab\0cd\0", 6), KeyChainObject::SecretProblem::None},
        {"At cap", QByteArray(cap, 'x'), KeyChainObject::SecretProblem::None},
        {"Binary", QByteArray("\xFF\xFE\x00\x01", 4), KeyChainObject::SecretProblem::NotText},
        {"Surrogate", "pw\xED\xA0\x80", KeyChainObject::SecretProblem::NotText},
        {"Mark", "\xEF\xBB\xBFpw", KeyChainObject::SecretProblem::NotText},
        {"Past cap", QByteArray(cap + 1, 'x'), KeyChainObject::SecretProblem::TooLarge},
    };
    auto source = std::make_shared<KeyChainFakeSource>();
    for (const auto& c : cases) {
        const QString title = QString::fromUtf8(c.title);
        const SecretSource::Entry& entry =
            source->addInternet(title, QStringLiteral("ann"), title.toLower().remove(u' ') + QStringLiteral(".test"),
                                QStringLiteral("https"), QString());
        source->secrets.insert(entry.reference, c.secret);
    }
    KeyChainModel model(source);
    for (const KeyChainObjectPtr& object : model.types().first()->keyChainObjects())
        object->setSelected(true);
    model.retrieveAllPassword();
    QString error;
    const CatICPtr category = model.saveSelectedKeyChain(&error);
    ASSERT_TRUE(category) << error.toStdString();
    QHash<QString, ItemICPtr> byTitle;
    for (const ItemICPtr& item : category->itemICInCategory())
        byTitle.insert(item->title().value_or(QString()), item);
    QHash<QString, KeyChainObjectPtr> left;
    for (const KeyChainObjectPtr& object : model.notImportableObjects())
        left.insert(object->cellTitle(), object);
    for (const auto& c : cases) {
        const QString title = QString::fromUtf8(c.title);
        if (c.problem == KeyChainObject::SecretProblem::None) {
            ASSERT_TRUE(byTitle.contains(title)) << c.title;
            EXPECT_EQ(
                byTitle.value(title)->getValueForFieldName(QStringLiteral("Password")).value_or(QString()).toUtf8(),
                c.secret)
                << c.title;
            EXPECT_FALSE(left.contains(title)) << c.title;
        } else {
            EXPECT_FALSE(byTitle.contains(title)) << c.title;
            ASSERT_TRUE(left.contains(title)) << c.title;
            EXPECT_EQ(left.value(title)->secretProblem(), c.problem) << c.title;
            EXPECT_TRUE(KeyChainModel::notImportableList(model.notImportableObjects())
                            .contains(left.value(title)->notImportableDescription()));
        }
    }
    EXPECT_EQ(byTitle.size(), 3);

    // Only entries that can't be imported ticked: no category, and the reason lists them.
    const auto categories = [&] { return ContextManagement::categoryCountInManagedContext(moc_); };
    const qint64 before = categories();
    for (const KeyChainObjectPtr& object : model.types().first()->keyChainObjects())
        object->setSelected(left.contains(object->cellTitle()));
    model.retrieveAllPassword();
    EXPECT_FALSE(model.saveSelectedKeyChain(&error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("None of the selected entries could be imported.")))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("Binary (ann): its password holds bytes that are not text")));
    EXPECT_TRUE(error.contains(QStringLiteral("Past cap (ann): its password is longer than 64 KB")));
    EXPECT_EQ(categories(), before);
}

// Each import gets its own category; from the second on, the name counts the earlier ones.
TEST_F(KeyChainImportTest, CategoryNamesCountEarlierImports) {
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        const CatICPtr category = KeyChainModel::createNewCategoryForImport();
        ASSERT_TRUE(category);
        names.append(category->localizedName().value_or(QString()));
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("Import from Keychain"), QStringLiteral("Import from Keychain 1"),
                                  QStringLiteral("Import from Keychain 2")}));
}

} // namespace
