#include "backup/csv/CSVImportModel.h"
#include "backup/csv/CSVManager.h"
#include "backup/csv/CSVReader.h"
#include "model/ModelFixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString writeFile(const QTemporaryDir& dir, const QByteArray& bytes, const QString& name = QStringLiteral("in.csv")) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// The reader: quoted cells hold the delimiter, line breaks and doubled quotes; blanks stay; blank lines give no
// row; a last line without line end still counts.
TEST(CSVReaderTest, ParsesQuotedCells) {
    const struct {
        QByteArray text;
        char16_t delimiter;
        QList<QStringList> rows;
    } cases[] = {
        {"a;b;c\n", u';', {{"a", "b", "c"}}},
        {"\"a;b\";c", u';', {{"a;b", "c"}}},
        {"\"line\nbreak\";x\r\nnext;y\r\n", u';', {{"line\nbreak", "x"}, {"next", "y"}}},
        {"\"say \"\"hi\"\"\",2\n", u',', {{"say \"hi\"", "2"}}},
        {" padded |  x \n\n\nlast|row", u'|', {{" padded ", "  x "}, {"last", "row"}}},
        {"tab\tsplit\t\n", u'\t', {{"tab", "split", ""}}},
        {"a,b;c\n", u';', {{"a,b", "c"}}},
        {"caf\xC3\xA9;\xE2\x80\xA8\n", u';', {{QString::fromUtf8("caf\u00E9"), QString::fromUtf8("\u2028")}}},
    };
    for (const auto& c : cases) {
        const CSVReader::Result result = CSVReader::parse(c.text, c.delimiter);
        EXPECT_TRUE(result.ok()) << c.text.data();
        EXPECT_EQ(result.rows, c.rows) << c.text.data();
    }
}

// Files that are not UTF-8 or above the limit are refused with a message, before any row is made.
TEST(CSVReaderTest, RefusesBadFiles) {
    QTemporaryDir dir;
    const struct {
        QByteArray bytes;
        qint64 limit;
        bool ok;
    } cases[] = {
        {"caf\xE9;latin1\n", 1024, false},
        {"\xEF\xBB\xBFwith;bom\n", 1024, true},
        {QByteArray(2048, 'x'), 1024, false},
        {QByteArray(1024, 'x'), 1024, true},
    };
    for (const auto& c : cases) {
        const CSVReader::Result result = CSVReader::readFile(writeFile(dir, c.bytes), u';', c.limit);
        EXPECT_EQ(result.ok(), c.ok) << c.bytes.left(20).data();
        EXPECT_EQ(result.rows.isEmpty(), !c.ok);
        EXPECT_EQ(result.error.isEmpty(), c.ok);
    }
    EXPECT_EQ(CSVReader::readFile(writeFile(dir, "\xEF\xBB\xBFwith;bom\n"), u';').rows,
              (QList<QStringList>{{"with", "bom"}}));
    EXPECT_FALSE(CSVReader::readFile(dir.filePath(QStringLiteral("missing.csv")), u';').ok());
}

// Quoting that does not close, or a quote where none can be, refuses the file with the line it happens on; it never
// runs the rest of the file into one value. Lines end with a line feed, a carriage return and line feed, or a
// carriage return, and a quoted value's own line breaks count.
TEST(CSVReaderTest, RefusesBrokenQuotingWithItsLine) {
    const struct {
        QByteArray text;
        const char* message;
    } cases[] = {
        {"a;b\nc;\"d;e\nf;g\nh;i\n", "Line 2: a value opens with a double quote that is never closed."},
        {"\"two\nlines\";x\r\n\"\"\"quoted\"\"\nstill open", "Line 3: a value opens"},
        {"a\n\n\n\"open", "Line 4: a value opens"},
        {"a;\"b\"c;d\ne;\"f\"\n", "Line 1: a double quote is out of place."},
        {"a;b\r\nc;d\r\n\"x\"\"y\"z;1\r\n", "Line 3: a double quote is out of place."},
        {"a;b\rc;d\r5\" screen;e\r", "Line 3: a double quote is out of place."},
    };
    for (const auto& c : cases) {
        const CSVReader::Result result = CSVReader::parse(c.text, u';');
        EXPECT_FALSE(result.ok()) << c.text.data();
        EXPECT_TRUE(result.rows.isEmpty()) << c.text.data();
        EXPECT_TRUE(result.error.startsWith(QString::fromUtf8(c.message))) << result.error.toStdString();
    }
}

// A row of many delimiters pads every other row to its width: the reader refuses a grid wider or larger than its
// limits while it reads, at the line that passes them. At the default limits the file that once took the
// application down is refused, and an export of thousands of items of every kind still reads.
TEST(CSVReaderTest, GridLimitsRefuseWhileReading) {
    const auto rows = [](int count, const QByteArray& row) { return row.repeated(count); };
    const CSVReader::Limits small{8, 40};
    const struct {
        QByteArray text;
        const char* message;
    } cases[] = {
        // Wide and tall: one row of 8 values makes 6 rows of 8, more than 40 cells.
        {"1;2;3;4;5;6;7;8\n" + rows(5, "x\n"), "The file holds more values than can be shown at once"},
        {rows(41, "x\n"), "The file holds more values"},
        {"a;b\nc;d\n1;2;3;4;5;6;7;8;9\n", "Line 3 has more than 8 columns"},
        {"a;\"multi\nline\";1;2;3;4;5;6;7\n", "Line 2 has more than 8 columns"},
    };
    for (const auto& c : cases) {
        const CSVReader::Result result = CSVReader::parse(c.text, u';', small);
        EXPECT_TRUE(result.rows.isEmpty()) << c.text.left(40).data();
        EXPECT_TRUE(result.error.startsWith(QString::fromUtf8(c.message))) << result.error.toStdString();
    }
    EXPECT_EQ(CSVReader::parse(rows(40, "x\n"), u';', small).rows.size(), 40);
    EXPECT_EQ(CSVReader::parse(rows(5, "1;2;3;4;5;6;7;8\n"), u';', small).rows.size(), 5);

    // 10,000 delimiters in one row over 5,000 short rows; 499 over 5,000.
    EXPECT_TRUE(CSVReader::parse(QByteArray(10'000, ';') + "\n" + rows(5'000, "x;y\n"), u';')
                    .error.startsWith(QStringLiteral("Line 1 has more than 500 columns")));
    EXPECT_TRUE(CSVReader::parse(QByteArray(499, ';') + "\n" + rows(5'000, "x;y\n"), u';')
                    .error.startsWith(QStringLiteral("The file holds more values")));
    QByteArray row;
    for (int column = 0; column < 70; ++column)
        row += "value " + QByteArray::number(column) + ';';
    row += "\"a;\"\"quoted\"\"\nnote\"\n";
    const CSVReader::Result exported = CSVReader::parse(rows(5'000, row), u';');
    ASSERT_TRUE(exported.ok()) << exported.error.toStdString();
    ASSERT_EQ(exported.rows.size(), 5'000);
    EXPECT_EQ(exported.rows.last().size(), 71);
    EXPECT_EQ(exported.rows.last().last(), QStringLiteral("a;\"quoted\"\nnote"));
}

// The delimiter the text holds most wins; ties go to the earlier of ";", ",", tab, "|"; none gives ";".
TEST(CSVImportGuessTest, GuessTable) {
    const struct {
        const char* text;
        int index;
    } cases[] = {
        {"a;b,c", 0}, {"a,b,c,d;e", 1}, {"a\tb\tc", 2}, {"a|b|c;d", 3}, {"no delimiter", 0}, {"", 0}, {",|,|\t\t\t", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSVImportModel::guessDelimiterInText(QString::fromUtf8(c.text)), c.index) << c.text;
}

class CSVImportModelTest : public ModelFixture {
protected:
    QTemporaryDir dir_;
};

// Choosing a file guesses its delimiter and reads it: rows of 3, 5 and 4 cells give 6 grid columns, the short rows
// padded; every row flagged, every column unmapped, nothing importable yet. A folder, a file that isn't UTF-8
// and an empty file give no grid and a reason.
TEST_F(CSVImportModelTest, ReadsFileIntoGrid) {
    CSVImportModel model;
    EXPECT_EQ(model.selectedDelimiterIndex(), 1);
    ASSERT_EQ(model.templates().size(), 3);
    EXPECT_EQ(model.templates().at(model.selectedTemplateIndex()).title(), QStringLiteral("Web Account"));

    model.chooseFile(writeFile(dir_, "a|b|c\n1|2|3|4|5\nw|x|y|z\n"));
    EXPECT_EQ(model.selectedDelimiterIndex(), 3);
    ASSERT_TRUE(model.isGridVisible());
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 6);
    EXPECT_EQ(model.matrix().at(0), (QVariantList{1, "a", "b", "c", "", ""}));
    EXPECT_EQ(model.matrix().at(2), (QVariantList{1, "w", "x", "y", "z", ""}));
    EXPECT_EQ(model.columnSelections(), QStringList(6, CSVImportModel::kSelect));
    EXPECT_FALSE(model.canImport());

    // Another delimiter reads the file again: one column now.
    model.setSelectedDelimiterIndex(0);
    EXPECT_EQ(model.columnCount(), 2);

    const struct {
        QString path;
        bool expectMessage;
    } failures[] = {
        {dir_.path(), true},
        {writeFile(dir_, "caf\xE9;x\n", QStringLiteral("latin.csv")), true},
        {writeFile(dir_, "", QStringLiteral("empty.csv")), true},
    };
    for (const auto& f : failures) {
        model.chooseFile(writeFile(dir_, "a;b\n", QStringLiteral("good.csv")));
        ASSERT_TRUE(model.isGridVisible());
        model.chooseFile(f.path);
        EXPECT_FALSE(model.isGridVisible()) << f.path.toStdString();
        EXPECT_EQ(model.selectedDelimiterIndex(), 0);
        EXPECT_EQ(model.columnCount(), 0);
        EXPECT_FALSE(model.lastError().isEmpty());
    }
}

// A file the reader refuses, for its grid (small limits here) or its quoting, leaves no grid, not even the one
// read before, and says why.
TEST_F(CSVImportModelTest, RefusedFileLeavesNoGridAndSaysWhy) {
    CSVImportModel model;
    model.setGridLimits({8, 40});
    const struct {
        QByteArray text;
        const char* message;
    } cases[] = {
        {"1;2;3;4;5;6;7;8\nx\nx\nx\nx\nx\n", "The file holds more values than can be shown at once"},
        {"a;b;c;d;e;f;g;h;i\n", "Line 1 has more than 8 columns"},
        {"a;b\nc;\"d;e\nf;g\n", "Line 2: a value opens with a double quote that is never closed."},
    };
    for (const auto& c : cases) {
        model.chooseFile(writeFile(dir_, "a;b\nc;d\n", QStringLiteral("good.csv")));
        ASSERT_TRUE(model.isGridVisible());
        model.chooseFile(writeFile(dir_, c.text, QStringLiteral("refused.csv")));
        EXPECT_FALSE(model.isGridVisible()) << c.text.data();
        EXPECT_EQ(model.rowCount(), 0);
        EXPECT_EQ(model.columnCount(), 0);
        EXPECT_TRUE(model.lastError().startsWith(QString::fromUtf8(c.message))) << model.lastError().toStdString();
    }
}

// Mapping: "Title" and each field belong to one column at a time, notes to any number; unknown choices and column 0
// are refused. The import is possible only with a mapped column and a flagged row. A template change keeps edited
// texts and flags and unmaps every column.
TEST_F(CSVImportModelTest, MappingFlagsAndTemplateChange) {
    CSVImportModel model;
    model.chooseFile(writeFile(dir_, "a;b;c;d\ne;f;g;h\n"));
    ASSERT_EQ(model.columnCount(), 5);
    QSignalSpy selections(&model, &CSVImportModel::columnSelectionsChanged);

    EXPECT_TRUE(model.setColumnSelection(1, CSVImportModel::kTitle));
    EXPECT_TRUE(model.canImport());
    EXPECT_TRUE(model.setColumnSelection(3, CSVImportModel::kTitle));
    EXPECT_TRUE(model.setColumnSelection(2, QStringLiteral("Username")));
    EXPECT_TRUE(model.setColumnSelection(4, QStringLiteral("Username")));
    EXPECT_TRUE(model.setColumnSelection(1, CSVImportModel::kNote));
    EXPECT_TRUE(model.setColumnSelection(2, CSVImportModel::kNote));
    EXPECT_FALSE(model.setColumnSelection(0, CSVImportModel::kTitle));
    EXPECT_FALSE(model.setColumnSelection(1, QStringLiteral("No Such Field")));
    EXPECT_EQ(model.columnSelections(), (QStringList{"Select", "addNote", "addNote", "Title", "Username"}));
    EXPECT_EQ(selections.size(), 6);

    model.setRowFlag(0, false);
    EXPECT_EQ(model.importAllState(), -1);
    model.setRowFlag(1, false);
    EXPECT_EQ(model.importAllState(), 0);
    EXPECT_FALSE(model.canImport());
    model.setAllRowFlags(true);
    EXPECT_EQ(model.importAllState(), 1);
    model.setRowFlag(1, false);
    model.setCellText(0, 2, QStringLiteral("edited"));

    model.setSelectedTemplateIndex(0);
    EXPECT_EQ(model.columnSelections(), QStringList(5, CSVImportModel::kSelect));
    EXPECT_EQ(model.cellText(0, 2), QStringLiteral("edited"));
    EXPECT_FALSE(model.rowFlag(1));
    EXPECT_FALSE(model.canImport());
}

// The choices leave out picture fields, and the details count them with the title.
TEST_F(CSVImportModelTest, TemplateFieldNames) {
    CSVImportModel model;
    for (int i = 0; i < model.templates().size(); ++i) {
        model.setSelectedTemplateIndex(i);
        const QStringList names = model.templateFieldNames();
        EXPECT_FALSE(names.isEmpty());
        EXPECT_TRUE(names.contains(CSVImportModel::kNote));
        for (const QString& name : names)
            for (const char* word : {"icon", "logo", "image"})
                EXPECT_FALSE(name.contains(QString::fromLatin1(word), Qt::CaseInsensitive)) << name.toStdString();
        EXPECT_EQ(model.templateDetails(),
                  QStringLiteral("Contains %1 fields available for mapping").arg(names.size() + 1));
    }
}

// Title from its column, a field from its column, non-empty note texts each followed by "\r", unmapped columns
// left out; without a title column the item keeps its template's title. Only flagged rows are imported, in grid
// order, into one category named after the time.
TEST_F(CSVImportModelTest, RowsBecomeItems) {
    CSVImportModel model;
    model.setClock([] { return QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9)); });
    model.chooseFile(writeFile(dir_, "A;B;C;;D\nA2;B2;C2;E2;D2\nskip;x;x;x;x\nA4;B4;;;D4\n"));
    ASSERT_EQ(model.columnCount(), 6);
    const QStringList choices{"Select", "Title", "Username", "addNote", "addNote", "Select"};
    for (int column = 1; column < choices.size(); ++column)
        ASSERT_TRUE(model.setColumnSelection(column, choices.at(column)));
    model.setRowFlag(2, false);

    QString error;
    const CatICPtr category = model.importFlaggedRows(&error);
    ASSERT_TRUE(category) << error.toStdString();
    EXPECT_EQ(category->localizedName(), QStringLiteral("CSV Import - 2026-05-06_07-08-09"));
    EXPECT_EQ(category->catOrder(), 0);
    QList<ItemICPtr> items = category->itemICInCategory();
    std::sort(items.begin(), items.end(),
              [](const ItemICPtr& a, const ItemICPtr& b) { return a->order() < b->order(); });
    ASSERT_EQ(items.size(), 3);
    const struct {
        const char* title;
        const char* user;
        const char* notes;
    } expected[] = {{"A", "B", "C\r"}, {"A2", "B2", "C2\rE2\r"}, {"A4", "B4", ""}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(items.at(i)->title(), QString::fromUtf8(expected[i].title));
        EXPECT_EQ(items.at(i)->getValueForFieldName(QStringLiteral("Username")).value_or(QString()),
                  QString::fromUtf8(expected[i].user));
        EXPECT_EQ(items.at(i)->getValueForFieldName(QStringLiteral("addNote")).value_or(QString()),
                  QString::fromUtf8(expected[i].notes));
    }

    // No title column: the template's title.
    ASSERT_TRUE(model.setColumnSelection(1, CSVImportModel::kSelect));
    const CatICPtr second = model.createCategoryForImport();
    ASSERT_TRUE(second);
    const ItemICPtr untitled = model.createItemInCategory(second, model.selectedTemplate(), model.matrix().first());
    ASSERT_TRUE(untitled);
    EXPECT_EQ(untitled->title(), untitled->expectedTitleFromTemplate());
}

// An item that can't be made (here: the data key is gone) ends the import with a message and takes its category
// away again: the store is left as it was.
TEST_F(CSVImportModelTest, FailedItemLeavesNoCategory) {
    CSVImportModel model;
    model.chooseFile(writeFile(dir_, "one;two\n"));
    ASSERT_TRUE(model.setColumnSelection(1, CSVImportModel::kTitle));
    const auto categories = [&] { return ContextManagement::categoryCountInManagedContext(moc_); };
    const qint64 before = categories();
    DataKeyFactory::sharedInstance().removeDataKeyFromMemory();
    QString error;
    EXPECT_FALSE(model.importFlaggedRows(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(categories(), before);
}

// An exported file read back through the import gives the same titles and values.
TEST_F(CSVImportModelTest, ExportedFileReimports) {
    const CatICPtr source = makeCategory(QStringLiteral("Source"));
    const struct {
        QString title, user, password, note;
    } rows[] = {
        {QStringLiteral("Bank; main"), QStringLiteral("ann"), QStringLiteral("p\"w;1"), QStringLiteral("two\nlines")},
        {QStringLiteral(" spaced "), QStringLiteral("b,ob"), QStringLiteral("=SUM(A1)"),
         QString::fromUtf8("sep\u2028here")},
        {QString::fromUtf8("Caf\u00E9"), QString(), QStringLiteral("|pipe|"), QStringLiteral("cr\rlf\r\n")},
    };
    QList<ItemICPtr> exported;
    for (const auto& row : rows) {
        const ItemICPtr item = makeWebAccount(source);
        item->setTitle(row.title);
        item->setValueForFieldName(row.user, QStringLiteral("Username"));
        item->setValueForFieldName(row.password, QStringLiteral("Password"));
        item->setValueForFieldName(row.note, QStringLiteral("addNote"));
        ASSERT_TRUE(item->commitChangesWithChangeNotification(false));
        exported.append(item);
    }
    const QString path = dir_.filePath(QStringLiteral("round.csv"));
    const CSVManager::ExportResult result = CSVManager::exportItemsNow(exported, path);
    ASSERT_TRUE(result.success) << result.errorMessage.toStdString();

    CSVImportModel model;
    model.chooseFile(path);
    ASSERT_EQ(model.selectedDelimiterIndex(), 0);
    ASSERT_EQ(model.rowCount(), 4);
    model.setRowFlag(0, false); // the header row
    for (int column = 1; column < model.columnCount(); ++column) {
        const QString header = model.cellText(0, column);
        QString choice = header == QLatin1String("Title") ? CSVImportModel::kTitle : QString();
        for (const QString& name : model.templateFieldNames())
            if (LocaleManager::translate(CSVManager::normalizeString(name)) == header && name != CSVImportModel::kNote)
                choice = name;
        if (!choice.isEmpty()) {
            ASSERT_TRUE(model.setColumnSelection(column, choice));
        }
    }
    QString error;
    const CatICPtr category = model.importFlaggedRows(&error);
    ASSERT_TRUE(category) << error.toStdString();
    QHash<QString, ItemICPtr> byTitle;
    for (const ItemICPtr& item : category->itemICInCategory())
        byTitle.insert(item->title().value_or(QString()), item);
    ASSERT_EQ(byTitle.size(), 3);
    for (const auto& row : rows) {
        const ItemICPtr item = byTitle.value(row.title);
        ASSERT_TRUE(item) << row.title.toStdString();
        EXPECT_EQ(item->getValueForFieldName(QStringLiteral("Username")).value_or(QString()), row.user);
        EXPECT_EQ(item->getValueForFieldName(QStringLiteral("Password")).value_or(QString()), row.password);
    }
}

} // namespace
