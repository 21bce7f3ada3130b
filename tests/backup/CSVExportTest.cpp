/*
 * Follows a CSV export from items to the finished file. Column keys are collected from all items,
 * each item becomes a row laid out by those keys, the matrix puts a header row on top, and the
 * text is quoted and written out. The first tests feed these stages plain values one at a time,
 * while the last one sends stored items through the whole asynchronous export. The translation
 * test changes the shared locale manager and resource directory, and has to put both back for the
 * tests after it.
 */
#include "backup/csv/CSVManager.h"
#include "common/TestSupport.h"
#include "model/ModelFixture.h"
#include "store/resources/BundleResources.h"
#include "store/resources/LocaleManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using Item = CSVManager::ExportItem;

// The order of the fields matters, because columnKeys takes new columns in the order it meets
// them. A nullopt value marks a field that has no value at all.
Item item(const QString& title, const QString& kind, QList<QPair<QString, std::optional<QString>>> fields) {
    return Item{title, kind, std::move(fields)};
}

// The marker text keeps a file that can't be opened from passing for an empty one.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Cells are written as they are unless they hold the delimiter, a quote or a line break of any kind; those are
// quoted with inner quotes doubled. Formula-like values stay exact.
TEST(CSVExportWriterTest, CellQuoting) {
    // The delimiter is a semicolon, so a tab or comma alone needs no quotes. U+0085, U+2028 and
    // U+2029 count as line breaks and come out as UTF-8, for example U+2028 as E2 80 A8.
    const struct {
        QString cell;
        QByteArray written;
    } cases[] = {
        {QStringLiteral("plain"), "plain"},
        {QString(), ""},
        {QStringLiteral("a;b"), "\"a;b\""},
        {QStringLiteral("say \"hi\""), "\"say \"\"hi\"\"\""},
        {QStringLiteral("line\nbreak"), "\"line\nbreak\""},
        {QStringLiteral("cr\rlf"), "\"cr\rlf\""},
        {QStringLiteral("tab\there, comma"), "tab\there, comma"},
        {QString::fromUtf8("next\u0085line"), "\"next\xC2\x85line\""},
        {QString::fromUtf8("line\u2028sep"), "\"line\xE2\x80\xA8sep\""},
        {QString::fromUtf8("para\u2029sep"), "\"para\xE2\x80\xA9sep\""},
        {QStringLiteral("=1+1"), "=1+1"},
        {QString::fromUtf8("caf\u00E9"), "caf\xC3\xA9"},
    };
    // A fixed first cell puts the delimiter in front of each tested cell, so the null cell has to
    // give "x;" and a line feed.
    for (const auto& c : cases)
        EXPECT_EQ(CSVManager::csvData({{QStringLiteral("x"), c.cell}}), "x;" + c.written + "\n") << c.written.data();
    // Every row ends with a line feed, the last included; no byte-order mark.
    EXPECT_EQ(CSVManager::csvData({{QStringLiteral("a")}, {QStringLiteral("b"), QString()}}), "a\nb;\n");
}

TEST(CSVExportWriterTest, FieldNameKeys) {
    // Letters are lowered, spaces dropped and "#" spelled as "number", so "Card #" becomes
    // "cardnumber". Short forms are replaced only when they are the whole name: "P O B" becomes
    // "pob" and then "placeofbirth", but "dob x" stays "dobx". A tab is not removed.
    const struct {
        const char* name;
        const char* key;
    } cases[] = {
        {"Card Number", "cardnumber"},    {"Card #", "cardnumber"}, {"DOB", "dateofbirth"},
        {"P O B", "placeofbirth"},        {"doe", "dateofexpiry"},  {"Licence Plate", "licenseplate"},
        {"Date of birth", "dateofbirth"}, {"dob x", "dobx"},        {"Url", "url"},
        {"Tab\there", "tab\there"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSVManager::normalizeString(QString::fromUtf8(c.name)), QString::fromUtf8(c.key)) << c.name;
}

// Columns: Title, Template, then "url" when any item has it, then the other keys in first-met order; names that
// differ in blanks, case or "#" share a column; picture fields never become one.
TEST(CSVExportWriterTest, ColumnsAreTheUnionOfTheItems) {
    // "Username" and "user name" meet in one column. "Bank Logo" is dropped although it has a
    // value, yet "Logos" is kept, so the picture test is not a plain search for "logo" inside the
    // name.
    const QList<Item> items{
        item(QStringLiteral("Mail"), QStringLiteral("Login"),
             {{QStringLiteral("Username"), QStringLiteral("ann")},
              {QStringLiteral("Bank Logo"), QStringLiteral("x")},
              {QStringLiteral("Icon"), std::nullopt},
              {QStringLiteral("Logos"), QStringLiteral("kept")}}),
        item(QStringLiteral("Card"), QStringLiteral("Credit Card"),
             {{QStringLiteral("Card #"), QStringLiteral("4111")},
              {QStringLiteral("URL"), QStringLiteral("https://bank.test")},
              {QStringLiteral("user name"), QStringLiteral("bob")}}),
    };
    // The first item brings username and logos, the second adds cardnumber, and url moves ahead of
    // them although it is met late. Title and Template keep their capitals, unlike the normalized
    // field keys.
    const QStringList keys = CSVManager::columnKeys(items);
    EXPECT_EQ(keys, (QStringList{QStringLiteral("Title"), QStringLiteral("Template"), QStringLiteral("url"),
                                 QStringLiteral("username"), QStringLiteral("logos"), QStringLiteral("cardnumber")}));
    // Rows must be built with the same keys as the matrix, or cells land under the wrong header.
    // Row 0 is the header, so the items start at index 1.
    const QList<QStringList> matrix = CSVManager::buildMatrixWithKeys(
        keys, {CSVManager::rowForItem(keys, items.at(0)), CSVManager::rowForItem(keys, items.at(1))});
    // A column the item has no field for still gets an empty cell, which keeps all rows equally
    // wide.
    EXPECT_EQ(matrix.at(1), (QStringList{QStringLiteral("Mail"), QStringLiteral("Login"), QString(),
                                         QStringLiteral("ann"), QStringLiteral("kept"), QString()}));
    EXPECT_EQ(matrix.at(2),
              (QStringList{QStringLiteral("Card"), QStringLiteral("Credit Card"), QStringLiteral("https://bank.test"),
                           QStringLiteral("bob"), QString(), QStringLiteral("4111")}));
    // Without any address the third column is the first field's.
    EXPECT_EQ(CSVManager::columnKeys({items.at(0)}).at(2), QStringLiteral("username"));
    EXPECT_EQ(CSVManager::columnKeys({}), (QStringList{QStringLiteral("Title"), QStringLiteral("Template")}));
}

// The header row is translated through the main string table.
TEST(CSVExportWriterTest, HeaderIsTranslated) {
    testsupport::ScopedHome home;
    QDir(home.path()).mkpath(QStringLiteral("res/strings/fr"));
    QFile table(home.filePath(QStringLiteral("res/strings/fr/Localizable.json")));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write(R"({"Title": "Titre", "Template": "Mod\u00e8le", "url": "Adresse"})");
    // Closing flushes the buffered text to disk before the table is read.
    table.close();
    // The directory has to point at the new table before any header text is looked up.
    BundleResources::setResourceDirectory(home.filePath(QStringLiteral("res")));
    LocaleManager::setSharedManager(std::make_unique<LocaleManager>(QStringLiteral("FR"), QStringLiteral("fr")));
    const QList<QStringList> matrix = CSVManager::buildMatrixWithKeys(
        {QStringLiteral("Title"), QStringLiteral("Template"), QStringLiteral("url"), QStringLiteral("pin")}, {});
    // Both settings outlive this test, so they are put back right after the call; otherwise later
    // tests would see French headers.
    LocaleManager::resetSharedManager();
    BundleResources::setResourceDirectory(QString());
    // "pin" has no entry in the table and is passed through unchanged. With no rows given, the
    // matrix holds the header alone.
    EXPECT_EQ(matrix, (QList<QStringList>{{QStringLiteral("Titre"), QString::fromUtf8("Mod\u00E8le"),
                                           QStringLiteral("Adresse"), QStringLiteral("pin")}}));
}

TEST(CSVExportWriterTest, FileNameAndWrite) {
    // The time is passed in, so the name does not depend on the clock; single digits are padded,
    // as in 03-04 and 05-09.
    EXPECT_EQ(CSVManager::getFileNameForItemsCount(12, QDateTime(QDate(2026, 3, 4), QTime(17, 5, 9))),
              QStringLiteral("2026-03-04_17-05-09_(12_items).csv"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    QString error;
    ASSERT_TRUE(CSVManager::writeCsvFromMatrix({{QStringLiteral("a;b")}}, path, &error)) << error.toStdString();
    EXPECT_EQ(readAll(path), "\"a;b\"\n");
    // Nothing for the group or others (0x00FF are their bits).
    EXPECT_EQ(QFile::permissions(path) & 0x00FF, 0);
    // The mask above would also accept a file with no permissions at all, so the owner's access is
    // checked separately.
    EXPECT_TRUE(QFile::permissions(path).testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // A location that can't be written is reported, not taken for success.
    EXPECT_FALSE(
        CSVManager::writeCsvFromMatrix({{QStringLiteral("a")}}, dir.filePath(QStringLiteral("no/such.csv")), &error));
    EXPECT_FALSE(error.isEmpty());
}

class CSVExportItemsTest : public ModelFixture {};

// Real items: values come out decrypted and exact; an item whose key is missing is listed as skipped instead of
// becoming an empty row; the completion runs on the main thread.
TEST_F(CSVExportItemsTest, ExportsItemsAndListsSkipped) {
    const CatICPtr category = makeCategory(QStringLiteral("Web"));
    const ItemICPtr first = makeWebAccount(category);
    // The title has the delimiter, the password has quotes and the note has a line break, so each
    // value needs quoting for a different reason.
    first->setTitle(QStringLiteral("Mail; main"));
    first->setValueForFieldName(QStringLiteral("=HYPERLINK(\"x\")"), QStringLiteral("Password"));
    first->setValueForFieldName(QStringLiteral("line one\nline two"), QStringLiteral("addNote"));
    ASSERT_TRUE(first->commitChangesWithChangeNotification(false));
    const ItemICPtr locked = makeWebAccount(category);
    locked->setTitle(QStringLiteral("Locked"));
    ASSERT_TRUE(locked->commitChangesWithChangeNotification(false));
    // Changed on the stored record only after the commit, so the item is saved normally and its
    // key can't be found when the export reads it.
    ASSERT_TRUE(locked->dbItem()->setValue(QStringLiteral("ENCRYPT_DEVICE"), QStringLiteral("ANOTHER-DEVICE")));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("export.csv"));
    std::optional<CSVManager::ExportResult> result;
    bool onMainThread = false;
    CSVManager::exportItems({first, locked}, path, [&](const CSVManager::ExportResult& r) {
        // Set before result, because the wait below ends as soon as result has a value.
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        result = r;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(onMainThread);
    // A skipped item does not make the export fail: two items go in, one is counted as written and
    // one is listed.
    EXPECT_TRUE(result->success) << result->errorMessage.toStdString();
    EXPECT_EQ(result->itemCount, 1);
    ASSERT_EQ(result->skipped.size(), 1);
    // The entry has to contain the item's ID; the rest of its wording is left open.
    EXPECT_TRUE(result->skipped.first().contains(locked->itemID()));

    const QString text = QString::fromUtf8(readAll(path));
    // This split also cuts the quoted note at its inner line feed, so only the header is taken
    // from lines, and the values are searched for in the whole text.
    const QStringList lines = text.split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Title;Template;URL;"))) << lines.first().toStdString();
    // An empty template title would weaken the search below, so it is ruled out first.
    const QString kind = templateIC(kWebAccount)->title().value_or(QString());
    EXPECT_FALSE(kind.isEmpty());
    EXPECT_TRUE(text.contains(QStringLiteral("\"Mail; main\";%1;").arg(kind))) << text.toStdString();
    // The formula gets no prefix or other change; it is quoted only because it contains quotes,
    // and those are doubled.
    EXPECT_TRUE(text.contains(QStringLiteral("\"=HYPERLINK(\"\"x\"\")\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"line one\nline two\"")));
    EXPECT_FALSE(text.contains(QStringLiteral("Locked")));
}

} // namespace
