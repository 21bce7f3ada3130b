/*
 * Drives the CSV import sheet through its own widgets and checks what ends up in the safe. Each
 * test opens the sheet with a queued file path, clears or maps grid rows and columns, and, where
 * the file is readable, goes on to the review page that saves the items. The helpers must run in
 * that order, because preview needs at least one mapped column and mapping needs a loaded grid.
 * Results are read back from the store as well as from the widgets, so a screen that looks right
 * but saves wrongly still fails.
 */
#include "backup_ui/BackupWindowsFixture.h"

#include "backup/csv/CSVManager.h"
#include "backup/csv/TemplateHolder.h"
#include "backup/ui/CSVImportWindowController.h"
#include "browser/detail/MacItemDetailCollectionController.h"
#include "browser/review/NewItemCreationWorkflowViewController.h"
#include "model/categories/CategoryInteractionController.h"
#include "model/items/FieldInteractionController.h"
#include "store/resources/LocaleManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>

namespace {

// The safe's contents as plain strings, so that a difference reads well.
std::map<std::string, std::string> readableContents() {
    std::map<std::string, std::string> readable;
    // Titles are the keys, so items with equal titles collapse into one entry. Tests that compare
    // or count this map need distinct titles.
    for (const auto& [title, values] : backupui::safeContents())
        readable[title.toStdString()] = values.join(QStringLiteral(" | ")).toStdString();
    return readable;
}

class CSVImportWindowTest : public BackupWindowsFixture {
protected:
    // Opens the sheet from its menu command and reads the file into it.
    CSVImportWindowController* openWithFile(const QString& path) {
        // EXPECT is used here because ASSERT only compiles in functions returning void. Callers
        // therefore have to check the returned pointer themselves.
        EXPECT_TRUE(port().showCSVImportSheet());
        auto* wizard = sheet<CSVImportWindowController>();
        EXPECT_TRUE(wizard);
        if (!wizard)
            return nullptr;
        // The grid starts hidden, so finding it expanded later shows that the file was read.
        EXPECT_FALSE(wizard->isDataTableExpanded());
        // The answer is queued before the click, since the file is asked for while the click is
        // being handled.
        panels_->answers.push_back(path);
        QTest::mouseClick(wizard->fileOpenButton(), Qt::LeftButton);
        return wizard;
    }

    // Chooses an entry of a column's pop-up the way a person does.
    static void chooseField(CSVImportWindowController* wizard, int column, const QString& name) {
        // A failed ASSERT leaves only this helper, not the calling test, which carries on with the
        // column unmapped.
        QComboBox* popup = wizard->fieldPopup(column);
        ASSERT_TRUE(popup) << column;
        const int index = popup->findData(name);
        ASSERT_GE(index, 0) << name.toStdString();
        popup->setCurrentIndex(index);
        // QComboBox emits activated only for user input, not for setCurrentIndex, so the signal is
        // sent by hand to reach handlers that listen for a person's choice.
        emit popup->activated(index);
    }

    // Column 0 of the grid holds each row's tick, which is why file columns start at 1 in these
    // tests.
    static void setFlag(CSVImportWindowController* wizard, int row, bool on) {
        wizard->dataTable()->item(row, 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }

    // Preview Items: the review page on screen.
    NewItemCreationWorkflowViewController* preview(CSVImportWindowController* wizard) {
        click(wizard->previewButton());
        NewItemCreationWorkflowViewController* review = wizard->review();
        EXPECT_TRUE(review && review->isVisible());
        return review;
    }

    // The import categories of the safe.
    [[nodiscard]] QList<CatICPtr> importCategories() const {
        // Categories are recognised by name prefix alone. One without a name is read as an empty
        // string and never matches, and neither does the "Source" category made by the export
        // test.
        QList<CatICPtr> found;
        for (const ManagedObjectPtr& record : ContextManagement::sharedInstance().getAllCategories()) {
            CatICPtr category = CategoryInteractionController::CategoryInteractionControllerWithCat(record);
            if (category && category->localizedName().value_or(QString()).startsWith(QStringLiteral("CSV Import - ")))
                found << category;
        }
        return found;
    }

    // Each call overwrites the same small.csv, the name the refusal alert is expected to quote.
    // The file is closed when the QFile goes out of scope on return, so the wizard reads complete
    // content.
    QString writeCSV(const QByteArray& bytes) {
        const QString path = outside_.filePath(QStringLiteral("small.csv"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
};

// Items of each import kind, exported by the CSV export in one home, come back in a second home through the
// wizard (header row left out, each column mapped by its header) and the review's Accept all: every item has its
// title and every field value again.
TEST_F(CSVImportWindowTest, AnExportOfEachKindComesBackThroughTheWizardAndTheReview) {
    const QString kinds[] = {TemplateHolder::kWebAccountID, TemplateHolder::kCreditCardID,
                             TemplateHolder::kGeneralPurposeID};
    const CatICPtr source = makeCategory(QStringLiteral("Source"));
    QStringList files;
    for (const QString& kind : kinds) {
        QList<ItemICPtr> items;
        for (int i = 0; i < 3; ++i) {
            ItemICPtr item =
                ItemInterationController::createNewItemInterationControllerIntoCatIC(source, templateIC(kind));
            ASSERT_TRUE(item);
            (void)item->setTitle(QStringLiteral("%1 item; \"%2\"").arg(kind.left(4)).arg(i));
            // The values carry commas and bars, for example a field "Username" of item 1 starts
            // with "Username, 1|", and the titles carry a semicolon and quotes. The export has to
            // protect them all for the round trip to match.
            for (const FieldICPtr& field : item->FieldInteractionControllers()) {
                const QString name = field->name();
                // Note and icon fields stay unfilled, and the mapping loop below leaves the note
                // column out to match.
                if (name != CSVImportModel::kNote && !name.contains(QStringLiteral("icon"), Qt::CaseInsensitive))
                    (void)item->setValueForFieldIC(QStringLiteral("%1, %2|%3").arg(name).arg(i).arg(kind.left(2)),
                                                   field);
            }
            ASSERT_TRUE(item->commitChangesWithChangeNotification(false));
            items << item;
        }
        files << outside_.filePath(kind.left(4) + QStringLiteral(".csv"));
        const CSVManager::ExportResult result = CSVManager::exportItemsNow(items, files.last());
        ASSERT_TRUE(result.success) << result.errorMessage.toStdString();
    }
    const std::map<std::string, std::string> original = readableContents();
    // Three kinds times three items. If two kinds shared their first four letters, titles would
    // collide, the count would drop, and one export file would overwrite another.
    ASSERT_EQ(original.size(), 9u);

    // The snapshot has to be taken before this move, because afterwards the safe being read is the
    // second one.
    moveToSecondHome();
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(kinds[k].toStdString());
        CSVImportWindowController* wizard = openWithFile(files.at(k));
        ASSERT_TRUE(wizard);
        ASSERT_TRUE(wizard->isDataTableExpanded()) << alertText().toStdString();
        // Three items plus the header line, which the grid treats as an ordinary row until it is
        // unticked.
        ASSERT_EQ(wizard->model().rowCount(), 4);
        int templateIndex = -1;
        for (int i = 0; i < wizard->model().templates().size(); ++i)
            if (wizard->model().templates().at(i).preview()->itemID() == kinds[k])
                templateIndex = i;
        ASSERT_GE(templateIndex, 0);
        wizard->templatesPopup()->setCurrentIndex(templateIndex);
        emit wizard->templatesPopup()->activated(templateIndex);

        setFlag(wizard, 0, false); // the header row
        // Three of the four rows are still ticked, hence the mixed state.
        EXPECT_EQ(wizard->importAllCheckbox()->checkState(), Qt::PartiallyChecked);
        EXPECT_FALSE(wizard->previewButton()->isEnabled()) << "no column mapped yet";
        for (int column = 1; column < wizard->model().columnCount(); ++column) {
            const QString header = wizard->model().cellText(0, column);
            QComboBox* popup = wizard->fieldPopup(column);
            const int index = popup->findText(header);
            // findText returns -1 for a header without an entry, and index 0 is passed over as
            // well, so such columns stay unmapped.
            if (index > 0 && popup->itemData(index).toString() != CSVImportModel::kNote)
                chooseField(wizard, column, popup->itemData(index).toString());
        }
        NewItemCreationWorkflowViewController* review = preview(wizard);
        ASSERT_TRUE(review);
        ASSERT_TRUE(review->detailPanel());
        EXPECT_TRUE(review->detailPanel()->isInCreationMode());
        EXPECT_TRUE(review->detailPanel()->isInEditMode());
        // The spy is attached before the click because the workflow may finish inside it. In that
        // case count is already 1, and waiting for another signal would only time out.
        QSignalSpy done(&review->workflow(), &ReviewWorkflow::finished);
        click(review->acceptAllButton());
        ASSERT_TRUE(done.count() == 1 || done.wait(10000));
        EXPECT_EQ(manager().sheet(), nullptr);
        EXPECT_TRUE(alertText().startsWith(QStringLiteral("Items successfully imported! / All the selected CSV's")))
            << alertText().toStdString();
        ASSERT_TRUE(answerAlert(QStringLiteral("OK")));
    }
    ASSERT_EQ(importCategories().size(), 3);
    // Only titles and values are compared, so it does not matter that the items now sit in three
    // import categories instead of "Source".
    EXPECT_EQ(readableContents(), original);
}

// A column remapped in the grid gives way to the new column; what the person corrects in the review (a field and
// the title) is what is saved. Cancel in the review takes the category away and returns to the grid as it was.
TEST_F(CSVImportWindowTest, ARemappedColumnAndACorrectionInTheReviewAreSaved) {
    CSVImportWindowController* wizard = openWithFile(writeCSV("name;old;new\nBank;wrong;ann\nShop;x;bob\n"));
    ASSERT_TRUE(wizard && wizard->isDataTableExpanded());
    setFlag(wizard, 0, false); // the header row
    chooseField(wizard, 1, CSVImportModel::kTitle);
    chooseField(wizard, 2, QStringLiteral("Username"));
    // Username already belongs to column 2. Choosing it for column 3 resets column 2 to Select, so
    // a field never has two source columns.
    chooseField(wizard, 3, QStringLiteral("Username"));
    EXPECT_EQ(wizard->model().columnSelections(), (QStringList{"Select", "Title", "Select", "Username"}));
    EXPECT_EQ(wizard->fieldPopup(2)->currentData().toString(), CSVImportModel::kSelect);

    // Cancel at the first record: no category, the grid as it was.
    NewItemCreationWorkflowViewController* review = preview(wizard);
    ASSERT_TRUE(review);
    // The category exists as soon as the preview opens, before anything is accepted, so cancelling
    // has to remove it.
    ASSERT_EQ(importCategories().size(), 1);
    click(review->cancelButton());
    EXPECT_TRUE(importCategories().isEmpty());
    EXPECT_FALSE(wizard->review());
    EXPECT_TRUE(wizard->dataTable()->isVisible());
    EXPECT_EQ(wizard->model().columnSelections(), (QStringList{"Select", "Title", "Select", "Username"}));

    review = preview(wizard);
    ASSERT_TRUE(review && review->detailPanel());
    EXPECT_EQ(review->titleField()->text(), QStringLiteral("Bank"));
    QLineEdit* user = nullptr;
    // The field is found by its text. "ann" comes from column 3, so the search would fail if the
    // replaced column 2, holding "wrong", were still in use.
    for (QLineEdit* field : review->detailPanel()->findChildren<QLineEdit*>())
        if (field->text() == QStringLiteral("ann"))
            user = field;
    ASSERT_TRUE(user) << "the Username field is on screen and can be corrected";
    ASSERT_FALSE(user->isReadOnly());
    // Selecting first makes the typing replace the text. Otherwise "ann" would become "annanne".
    user->selectAll();
    QTest::keyClicks(user, QStringLiteral("anne"));
    review->titleField()->selectAll();
    QTest::keyClicks(review->titleField(), QStringLiteral("Bank (home)"));
    // There are two records: the first click saves Bank and moves to Shop, the second ends the
    // review.
    click(review->nextButton());
    click(review->nextButton()); // Finish
    ASSERT_TRUE(answerAlert(QStringLiteral("OK")));
    const QList<CatICPtr> categories = importCategories();
    ASSERT_EQ(categories.size(), 1);
    std::map<QString, QString> users;
    for (const ItemICPtr& item : categories.first()->itemICInCategory())
        users[item->title().value_or(QString())] =
            item->getValueForFieldName(QStringLiteral("Username")).value_or(QString());
    EXPECT_EQ(users, (std::map<QString, QString>{{"Bank (home)", "anne"}, {"Shop", "bob"}}));
}

// Cancel on the sheet makes nothing; a file the reader refuses (not UTF-8, a quote never closed, a row wider than
// the grid takes) hides the grid and says why.
TEST_F(CSVImportWindowTest, CancelMakesNothingAndARefusedFileIsTold) {
    const struct {
        QByteArray text;
        const char* reason;
    } refused[] = {
        {"caf\xE9;latin1\n", "The file is not UTF-8 text"},
        {"a;b\nc;\"d;e\nf;g\n", "Line 2: a value opens with a double quote that is never closed."},
        {"a;b\n" + QByteArray(500, ';') + "\n", "Line 2 has more than 500 columns"},
    };
    for (const auto& r : refused) {
        CSVImportWindowController* wizard = openWithFile(writeCSV(r.text));
        ASSERT_TRUE(wizard);
        EXPECT_FALSE(wizard->isDataTableExpanded());
        EXPECT_TRUE(alertText().startsWith(QStringLiteral("Warning / Unable to successfully parse the file "
                                                          "\"small.csv\" \nusing the specified field delimiter:")))
            << alertText().toStdString();
        EXPECT_TRUE(alertText().contains(QString::fromUtf8(r.reason))) << alertText().toStdString();
        ASSERT_TRUE(answerAlert(QStringLiteral("OK")));
        click(wizard->cancelButton());
        EXPECT_EQ(manager().sheet(), nullptr);
        // Deferred deletions run now, because this loop does not return to an event loop between
        // passes and a closed sheet could otherwise linger into the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(importCategories().isEmpty());
}

} // namespace
