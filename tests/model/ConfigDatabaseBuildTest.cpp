/*
 * Runs the generator as a separate process on a minimal set of property lists in a temporary
 * directory and judges it by exit code, error text and output file. SetUp writes the parts shared
 * by the tests; each test then writes config/kinds/Card.plist and calls run(). The good case opens
 * the result through the record store, and the bad cases expect a message and no output.
 */
#include "platform/PropertyList.h"
#include "store/records/ManagedObjectContext.h"
#include "store/records/RecordStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The build step that turns the readable sources into the configuration database refuses inconsistent sources.
namespace {

// The path starts from the test program and not from the working directory, so the tests can be
// started from anywhere as long as the tools directory lies beside the program's own.
QString generator() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/qv_build_config_database");
}

// The tag is stored as ORDER and must be unique within a kind; the "repeated tag" case breaks just
// this rule.
QVariantMap field(const QString& name, qint64 tag) {
    return {{"FIELD_NAME", name}, {"FIELD_TYPE", "String"}, {"ORDER", tag}};
}

class ConfigDatabaseBuildTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFileInfo(generator()).isExecutable()) {
            // Skipping in SetUp keeps the test body from running at all, so a build without the
            // tool reports skipped tests and not failures.
            GTEST_SKIP() << "the generator is not built";
        }
        ASSERT_TRUE(sources.isValid());
        QDir(sources.path()).mkpath(QStringLiteral("config/kinds"));
        ASSERT_TRUE(PropertyList::writeFile(sources.filePath("Info.plist"), QVariantMap{{"BV_DBVersion", "7"}}));
        ASSERT_TRUE(PropertyList::writeFile(
            sources.filePath("config/catalogue.plist"),
            QVariantMap{
                {"localizationGroups", QVariantList{QVariantMap{{"categoryId", kGroup}, {"NAME", "ALL"}}}},
                {"typeSections", QVariantList{"Wallet"}},
                {"previewSets", QVariantList{QVariantMap{{"NAME", "Cards"}, {"ORDER", 1}, {"SECTION", "Wallet"}}}}}));
    }

    // Builds a kind with one template that fits the catalogue from SetUp: the same group id and,
    // by default, the set "Cards". The template always gives a value to "Number", so the fields
    // passed in need one of that name to be consistent.
    QVariantMap kind(const QVariantList& fields, const QString& templateId, const QString& set = "Cards") const {
        return {{"NAME", "Card"},
                {"defaultConfigId", "11111111-2222-3333-4444-555555555555"},
                {"fields", fields},
                {"templates", QVariantList{QVariantMap{{"ITEM_ID", templateId},
                                                       {"title", "Card"},
                                                       {"PREVIEW_SET", set},
                                                       {"PREVIEW_SECTION", "1-SPECIFIC"},
                                                       {"CAT_NAME", kGroup},
                                                       {"deviceAvailability", 2},
                                                       {"values", QVariantMap{{"Number", "42"}}}}}}};
    }

    // Waits up to 60000 ms for the generator and reads its error output only after that. The
    // pointer is written without a check, so it must not be null.
    int run(QString* errors) {
        QProcess process;
        process.start(generator(), {sources.path(), output()});
        process.waitForFinished(60000);
        *errors = QString::fromUtf8(process.readAllStandardError());
        return process.exitCode();
    }
    // Each test gets a new temporary directory, so this file does not exist until a run creates
    // it.
    QString output() const { return sources.filePath(QStringLiteral("out.sqlite")); }

    static inline const QString kGroup = QStringLiteral("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
    QTemporaryDir sources;
};

TEST_F(ConfigDatabaseBuildTest, ConsistentSourcesBecomeADatabase) {
    ASSERT_TRUE(PropertyList::writeFile(sources.filePath("config/kinds/Card.plist"),
                                        kind({field("Number", 1)}, "99999999-8888-7777-6666-555555555555")));
    QString errors;
    ASSERT_EQ(run(&errors), 0) << errors.toStdString();
    auto store = std::make_shared<RecordStore>(ManagedObjectModel::configModel());
    ASSERT_TRUE(store->open(output()));
    auto context = ManagedObjectContext::create(store, ManagedObjectContext::ConcurrencyType::Confinement);
    // Templates are the ITEM records with IS_DEFAULT set to "P"; the sources hold one, so one is
    // expected.
    const auto templates = context->executeFetchRequest(
        FetchRequest{QStringLiteral("ITEM"), Predicate::equal(QStringLiteral("IS_DEFAULT"), QStringLiteral("P")), {}});
    ASSERT_TRUE(templates.has_value());
    ASSERT_EQ(templates->size(), 1);
    const auto item = templates->first();
    EXPECT_EQ(item->stringValue(QStringLiteral("ENCRYPT_DEVICE")), QStringLiteral("TYYU-JWB"));
    // Checked first because an empty value would also differ from "Card" and pass the next line.
    EXPECT_FALSE(item->bytesValue(QStringLiteral("ENC_ITEM_NAME")).isEmpty());
    EXPECT_NE(item->bytesValue(QStringLiteral("ENC_ITEM_NAME")), QByteArray("Card")); // never in clear
    EXPECT_EQ(item->objects(QStringLiteral("FIELD_VALUES")).size(), 1);
    // The source names its preview set by text; in the database this has become a link to a
    // record.
    EXPECT_EQ(item->object(QStringLiteral("PREVIEW_SET"))->stringValue(QStringLiteral("NAME")),
              QStringLiteral("Cards"));
}

TEST_F(ConfigDatabaseBuildTest, InconsistentSourcesAreRefusedAndNothingIsWritten) {
    // 51 is the first count above the limit of 50. Names F1 to F51 and tags 1 to 51 are distinct,
    // so no repeat is reported instead. There is no "Number" among them either, yet the message
    // about the limit must appear.
    QVariantList tooMany;
    for (int i = 1; i <= 51; ++i) {
        tooMany.append(field(QStringLiteral("F%1").arg(i), i));
    }
    const struct {
        const char* name;
        QVariantMap kind;
        const char* message;
    } cases[] = {
        {"51 fields", kind(tooMany, "99999999-8888-7777-6666-555555555555"), "at most 50"},
        {"repeated tag", kind({field("Number", 1), field("Other", 1)}, "99999999-8888-7777-6666-555555555555"),
         "repeats"},
        {"lower-case id", kind({field("Number", 1)}, "99999999-8888-7777-6666-55555555555a"), "UUID"},
        {"unknown group", kind({field("Number", 1)}, "99999999-8888-7777-6666-555555555555", "Nope"), "PREVIEW_SET"},
        {"value of no field", kind({field("Other", 1)}, "99999999-8888-7777-6666-555555555555"), "unknown field"},
    };
    // Each case overwrites the same Card.plist, so the generator sees one kind at a time and an
    // earlier case cannot cause the error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(PropertyList::writeFile(sources.filePath("config/kinds/Card.plist"), c.kind));
        QString errors;
        EXPECT_EQ(run(&errors), 1);
        // The exit code alone would not tell why a source was refused; the fragment ties the
        // refusal to the rule under test.
        EXPECT_TRUE(errors.contains(QString::fromLatin1(c.message))) << errors.toStdString();
        EXPECT_FALSE(QFileInfo::exists(output()));
    }
}

} // namespace
