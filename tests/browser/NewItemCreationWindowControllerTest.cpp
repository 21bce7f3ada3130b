/*
 * Drives the two-page sheet that creates an item: a template is chosen on page 1, its fields are
 * filled in on page 2, and the sheet is then ended in different ways. Most tests show it through
 * the shared WindowManager, which can also close it from outside, as a lock does. Results are read
 * from three places: the sheet's createdItem(), the growth of the category's item count, and the
 * number of selectNewObject notifications. The sheet is still needed after it has closed, so each
 * test that opens one on page 2 deletes it at its end.
 */
#include "DetailFixture.h"

#include "browser/detail/FieldViewController.h"
#include "browser/detail/FullSizeCardView.h"
#include "browser/detail/MacItemDetailCollectionController.h"
#include "browser/detail/SubItemViewPrototype.h"
#include "browser/newitem/NewItemCreationViewController.h"
#include "browser/newitem/NewItemCreationWindowController.h"
#include "shell/logic/WindowManager.h"
#include "shell/windows/WidgetModalPresenter.h"

#include "model/categories/CategoryInteractionController.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

// Gives each test its own WindowManager over a visible main window, and counts in selected_ how
// often a new item was announced for selection.
class NewItemCreationWindowControllerTest : public DetailFixture {
public:
    void SetUp() override {
        DetailFixture::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // rest would run on a half-built fixture.
        if (HasFatalFailure())
            return;
        // Dropping the shared instance first keeps a sheet, alert or mask of an earlier test out
        // of this one. The presenter and the main window must then be set on the new instance
        // before a sheet is displayed.
        WindowManager::setSharedInstance(nullptr);
        WindowManager& manager = WindowManager::sharedInstance();
        manager.setPresenter(std::make_shared<WidgetModalPresenter>(manager));
        mainWindow_.resize(900, 700);
        mainWindow_.show();
        manager.setMainWindow(&mainWindow_, &mainWindow_);
        selections_ = NotificationCenter::defaultCenter().addObserver(QStringLiteral("selectNewObject"),
                                                                      [this](const Notification&) { ++selected_; });
    }
    void TearDown() override {
        WindowManager::sharedInstance().closeAll();
        WindowManager::setSharedInstance(nullptr);
    }

    // A sheet over the main window on page 2 of a web account, login typed.
    NewItemCreationWindowController* openOnDetailPage() {
        auto* sheet = new NewItemCreationWindowController(&mainWindow_);
        sheet->setObjectName(QStringLiteral("newItem"));
        sheet->setCategory(category_);
        // The checks in this helper are EXPECT because ASSERT cannot be used in a function that
        // returns a value. The helper therefore goes on after a failure and has to guard its own
        // pointers.
        EXPECT_TRUE(WindowManager::sharedInstance().displaySheet(sheet));
        const QList<ItemICPtr>& templates = sheet->templateViewController()->templates();
        int row = -1;
        for (int i = 0; i < templates.size(); ++i) {
            if (templates[i]->itemID() == kWebAccount)
                row = i;
        }
        // The set shown at first may lack the web account template. Searching for its title looks
        // through the whole chooser, after which the row is looked up again, since rows count
        // within the current result.
        if (row < 0) {
            sheet->templateSearchBar()->setText(templateIC(kWebAccount)->title().value_or(QString()));
            for (int i = 0; i < templates.size(); ++i) {
                if (sheet->templateViewController()->templates()[i]->itemID() == kWebAccount)
                    row = i;
            }
        }
        EXPECT_GE(row, 0);
        sheet->templateViewController()->activateTemplateAt(row); // a double click opens page 2 at once
        EXPECT_EQ(sheet->page(), NewItemCreationWindowController::Page::Detail);
        FieldViewController* login =
            sheet->itemDetailController()->faceItems().first()->cardView()->fieldViewControllerForFieldName(
                loginField());
        EXPECT_TRUE(login && login->lineEditor());
        if (login && login->lineEditor())
            login->lineEditor()->setText(QStringLiteral("alice"));
        // This title and the login "alice" are the values that the tests look for later, in the
        // created item or in a sheet that stayed open.
        sheet->detailTitleCard()->setText(QStringLiteral("Bank 2"));
        return sheet;
    }

    [[nodiscard]] int itemsInCategory() const { return static_cast<int>(category_->itemCount()); }

    QWidget mainWindow_;
    NotificationObserver selections_;
    int selected_ = 0;
};

TEST_F(NewItemCreationWindowControllerTest, ChooserEnablesChooseOnlyWithATemplate) {
    // This sheet is never shown, so its buttons and pages are tested without the window manager
    // displaying it.
    NewItemCreationWindowController sheet;
    sheet.setCategory(category_);
    NewItemCreationViewController* chooser = sheet.templateViewController();
    ASSERT_FALSE(chooser->templates().isEmpty()); // the first set is shown
    EXPECT_FALSE(sheet.chooseTemplateButton()->isEnabled());
    chooser->selectTemplateAt(0);
    EXPECT_TRUE(sheet.chooseTemplateButton()->isEnabled());
    EXPECT_EQ(sheet.templateIC(), chooser->templates().first());

    // A search covers the whole chooser; clearing it brings the set back beside the outline.
    const QString first = chooser->templates().first()->title().value_or(QString());
    // Only the first three letters are typed, in lower case: a title "Login" would be searched as
    // "log". This covers prefix matching and case together.
    sheet.templateSearchBar()->setText(first.left(3).toLower());
    // isVisible() would be false throughout because the sheet is not on screen. isVisibleTo()
    // tells whether the outline would show if the chooser did.
    EXPECT_FALSE(chooser->outlineView()->isVisibleTo(chooser));
    ASSERT_FALSE(chooser->templates().isEmpty());
    EXPECT_TRUE(
        chooser->templates().first()->title().value_or(QString()).startsWith(first.left(3), Qt::CaseInsensitive));
    sheet.templateSearchBar()->clear();
    EXPECT_TRUE(chooser->outlineView()->isVisibleTo(chooser));
    // The template selected before the search does not come back with the set, so the button is
    // disabled again.
    EXPECT_FALSE(sheet.chooseTemplateButton()->isEnabled());

    // Choose with nothing selected stays on page 1.
    sheet.chooseTemplateButtonPressed();
    // The handler was called directly, past the disabled button, so it has to refuse by itself:
    // the page stays and an alert says so.
    EXPECT_EQ(sheet.page(), NewItemCreationWindowController::Page::Templates);
    EXPECT_TRUE(WindowManager::sharedInstance().hasAlert());
}

TEST_F(NewItemCreationWindowControllerTest, WaysOfEndingTheSheet) {
    // created is the expected growth of the category and selected the expected number of
    // notifications. They differ for a lock on page 2, which saves what was typed but does not
    // select the new item.
    const struct {
        const char* name;
        std::function<void(NewItemCreationWindowController*)> end;
        int created;
        int selected;
    } cases[] = {
        {"OK", [](NewItemCreationWindowController* s) { QTest::mouseClick(s->okButton(), Qt::LeftButton); }, 1, 1},
        {"Cancel", [](NewItemCreationWindowController* s) { s->cancelButtonPressed(); }, 0, 0},
        {"Escape", [](NewItemCreationWindowController* s) { QTest::keyClick(s, Qt::Key_Escape); }, 0, 0},
        {"window closed", [](NewItemCreationWindowController* s) { s->close(); }, 0, 0},
        {"lock (every modal element closed)",
         [](NewItemCreationWindowController*) { WindowManager::sharedInstance().closeAll(); }, 1, 0},
        {"previous, then lock on page 1",
         [](NewItemCreationWindowController* s) {
             // Going back gives up the typed item, so the closeAll() that would save it on page 2
             // has nothing to save on page 1.
             s->previousButtonPressed();
             WindowManager::sharedInstance().closeAll();
         },
         0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The count is taken anew for each case because items created by earlier cases stay in the
        // category: after the OK case, the next one starts one higher.
        const int before = itemsInCategory();
        selected_ = 0;
        NewItemCreationWindowController* sheet = openOnDetailPage();
        // Set in all cases, so that those which create an item can show that the favorite mark
        // reaches it along with the title and the login.
        sheet->detailFavoriteButton()->setChecked(true);
        c.end(sheet);
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_EQ(WindowManager::sharedInstance().sheet(), nullptr);
        EXPECT_FALSE(WindowManager::sharedInstance().isMasked());
        EXPECT_EQ(itemsInCategory() - before, c.created);
        EXPECT_EQ(selected_, c.selected);
        if (c.created) {
            ASSERT_TRUE(sheet->createdItem());
            EXPECT_EQ(sheet->createdItem()->title().value_or(QString()), QStringLiteral("Bank 2"));
            EXPECT_EQ(sheet->createdItem()->getValueForFieldName(loginField()).value_or(QString()),
                      QStringLiteral("alice"));
            EXPECT_TRUE(sheet->createdItem()->isFavorite());
        }
        delete sheet;
    }
}

// A new item the store refuses to write: the sheet stays open on its page with what was typed and says so; nothing
// is announced, selected or left half made. Once writing works again, OK creates it.
TEST_F(NewItemCreationWindowControllerTest, AFailedWriteKeepsTheSheetOpenWithItsValuesAndSaysSo) {
    const int before = itemsInCategory();
    NewItemCreationWindowController* sheet = openOnDetailPage();
    // A committer whose card write returns false makes the save fail. It is installed statically,
    // so it is replaced by a default one right after the click; otherwise the second OK would fail
    // too.
    ItemInterationController::PictureCommitter failing;
    failing.commitOnDiskCacheFullSizeCard = [](ItemInterationController&) { return false; };
    ItemInterationController::setPictureCommitter(failing);
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    ItemInterationController::setPictureCommitter({});

    WindowManager& manager = WindowManager::sharedInstance();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(manager.sheet(), sheet);
    EXPECT_EQ(sheet->page(), NewItemCreationWindowController::Page::Detail);
    EXPECT_EQ(sheet->detailTitleCard()->text(), QStringLiteral("Bank 2"));
    FieldViewController* login =
        sheet->itemDetailController()->faceItems().first()->cardView()->fieldViewControllerForFieldName(loginField());
    ASSERT_TRUE(login && login->lineEditor());
    EXPECT_EQ(login->lineEditor()->text(), QStringLiteral("alice"));
    EXPECT_FALSE(sheet->createdItem());
    EXPECT_EQ(selected_, 0);
    // An unchanged count shows that the item begun for the failed save did not stay behind in the
    // category.
    EXPECT_EQ(itemsInCategory(), before);
    EXPECT_TRUE(manager.hasAlert());
    manager.closeAlert();

    // Nothing is typed again before this second click, so the item must be made from the values
    // the sheet kept. A growth of exactly one also rules out a leftover from the first attempt.
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    ASSERT_TRUE(sheet->createdItem());
    EXPECT_EQ(sheet->createdItem()->getValueForFieldName(loginField()).value_or(QString()), QStringLiteral("alice"));
    EXPECT_EQ(itemsInCategory(), before + 1);
    EXPECT_EQ(selected_, 1);
    delete sheet;
}

TEST_F(NewItemCreationWindowControllerTest, PreviousDropsWhatWasTyped) {
    NewItemCreationWindowController* sheet = openOnDetailPage();
    sheet->previousButtonPressed();
    EXPECT_EQ(sheet->page(), NewItemCreationWindowController::Page::Templates);
    EXPECT_TRUE(sheet->chooseTemplateButton()->isEnabled()); // the template stays chosen
    // No row is selected again here: the template kept from before is enough to reach page 2.
    sheet->chooseTemplateButtonPressed();
    FieldViewController* login =
        sheet->itemDetailController()->faceItems().first()->cardView()->fieldViewControllerForFieldName(loginField());
    ASSERT_TRUE(login && login->lineEditor());
    // Compared only with the typed text, so any value a new web account starts with is accepted.
    EXPECT_NE(login->lineEditor()->text(), QStringLiteral("alice"));
    sheet->cancelButtonPressed();
    delete sheet;
}

} // namespace
