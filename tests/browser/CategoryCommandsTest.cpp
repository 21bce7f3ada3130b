/*
 * Runs the commands of the category outline (menus, editor, saved search, delete, paste, drop and
 * drag) and records what would be shown instead of showing it. A typical test makes categories,
 * shows the outline with one of them current, runs a command and reads the result back from the
 * section, the current category, the user defaults or the presenter's log. Work that ends later is
 * awaited: a typed passcode for a fixed time, a move or paste until the busy flag falls or an
 * alert comes. The window manager and the current category are shared instances, so they are reset
 * around each test.
 */
#include "BrowserFixture.h"

#include "browser/list/ItemListPasteboard.h"
#include "browser/outline/CategoryDetailWindowController.h"
#include "browser/outline/CategoryOutlineModel.h"
#include "browser/outline/IconCategoryChooser.h"
#include "browser/outline/IconCategoryItem.h"
#include "browser/outline/RootContentController.h"
#include "model/items/ItemPasteboard.h"
#include "model/outline/SectionCategoryInteractionController.h"
#include "model/services/ModelServicesProvider.h"
#include "platform/Notifications.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "shell/RecordingPresenter.h"
#include "shell/keypads/LongPasswordKeypad.h"
#include "shell/logic/WindowManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

namespace {

using Section = SectionCategoryInteractionController;
using Action = RootContentController::OutlineAction;

class CategoryCommandsTest : public BrowserFixture {
protected:
    // The window manager is replaced and given its presenter before the outline is created, so
    // nothing the outline asks for can reach a manager left by an earlier test.
    void SetUp() override {
        BrowserFixture::SetUp();
        presenter_ = std::make_shared<RecordingPresenter>();
        WindowManager::setSharedInstance(std::make_unique<WindowManager>());
        manager().setPresenter(presenter_);
        outline_ = std::make_unique<RootContentController>();
        // The drop test takes its points from the rectangles of the rows, so the outline needs a
        // real size.
        outline_->resize(320, 600);
    }
    // Undoes the set-up in reverse: the outline goes while its window manager still exists, and
    // the base class comes last. The clipboard belongs to the whole process, so a payload left
    // there would reach the next test.
    void TearDown() override {
        QGuiApplication::clipboard()->clear();
        outline_.reset();
        WindowManager::setSharedInstance(nullptr);
        BrowserFixture::TearDown();
    }

    static WindowManager& manager() { return WindowManager::sharedInstance(); }

    // The outline shown, with the category current and selected.
    void showWith(const CatICPtr& current) {
        CurrentCategoryManager::setCurrentCategoryICInSectionIC(
            current, Section::SectionCategoryInteractionControllerWithSectionKey(Section::CatSectionLocalName));
        // Categories made since the outline was built get their rows here, after the current one
        // is set. The events are then processed so that the layout is done before a test asks for
        // rows or rectangles.
        outline_->refreshData();
        outline_->show();
        QApplication::processEvents();
    }
    // Looks the row up by the category's identity, so a handle made before a refresh still finds
    // the row built after it. The search covers the categories section alone, which also lists the
    // categories of a cloud store.
    QModelIndex rowOf(const CatICPtr& category) const {
        return outline_->model()->indexOfCategory(Section::CatSectionLocalName, category->catID().value_or(QString()));
    }
    // Replaces the selection that showWith left, so that this row is the one selected.
    void select(const CatICPtr& category) {
        outline_->outlineView()->selectionModel()->setCurrentIndex(rowOf(category),
                                                                   QItemSelectionModel::ClearAndSelect);
    }
    // Names of the categories section in their order.
    static QStringList names() {
        // Read from a newly built section and not from the outline's model, so a test can compare
        // the two. A category without a name gives an empty string, which still counts as an
        // entry.
        QStringList shown;
        for (const CatICPtr& category : Section(Section::CatSectionLocalName).categorieICs())
            shown << category->localizedName().value_or(QString());
        return shown;
    }
    // Types a passcode into the keypad of the popover on screen and waits for it to be handed over.
    void typeIntoKeypad(const QString& passcode) {
        // The cast gives null when no popover is up or when it holds something else. The assertion
        // then leaves this helper but not the calling test, which goes on with its own checks.
        auto* keypad = qobject_cast<LongPasswordKeypad*>(manager().popoverContent());
        ASSERT_TRUE(keypad) << presenter_->log.join(QLatin1Char(' ')).toStdString();
        keypad->field()->setText(passcode);
        keypad->okButton()->click();
        // The passcode is handed over some time after the click, so the event loop runs for 220 ms
        // before the caller looks at the outcome.
        QTest::qWait(2 * 100 + 20);
    }
    // False if the batch is still busy after 5 seconds. It is true at once when no batch was
    // started, so it does not prove that one ran.
    bool waitForBatchEnd() {
        return QTest::qWaitFor([] { return !WindowManager::sharedInstance().isAppInBatch(); }, 5000);
    }
    // Answers the latest alert by its recorded id, as if the button with that code had been
    // pressed. The alert must have been shown before.
    void pressAlert(int code) { manager().alertDidEnd(presenter_->lastAlert.id, code); }

    // Handed to the window manager too: the manager writes the log and the last alert, the tests
    // read them. The log grows through a test, so those that count entries clear it first.
    std::shared_ptr<RecordingPresenter> presenter_;
    std::unique_ptr<RootContentController> outline_;
};

// The menus offer Edit and Delete for categories and saved searches, Get Info alone for built-in smart views.
TEST_F(CategoryCommandsTest, MenusFollowTheKindOfRow) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"));
    // The two views are made by writing the flag and the type straight into their records. The
    // menu check takes the category itself, so they need no row in the outline.
    const CatICPtr favorites = CategoryInteractionController::CatICNewinMoc(moc_, 8);
    (void)favorites->coreDataCategory()->setValue(QStringLiteral("is_smartview"), true);
    (void)favorites->coreDataCategory()->setValue(QStringLiteral("smartview_type"), 3);
    const CatICPtr saved = CategoryInteractionController::CatICNewinMoc(moc_, 9);
    (void)saved->coreDataCategory()->setValue(QStringLiteral("is_smartview"), true);
    (void)saved->coreDataCategory()->setValue(QStringLiteral("smartview_type"), 6);
    // A null category stands for a click that hit no row.
    struct Case {
        const char* row;
        CatICPtr category;
        bool edit, info, deleteEnabled;
    };
    for (const Case& c :
         {Case{"category", bank, true, false, true}, Case{"built-in view", favorites, false, true, false},
          Case{"saved search", saved, true, false, true}, Case{"no row", nullptr, false, false, false}}) {
        const auto edit = RootContentController::validateMenuItem(Action::Edit, c.category);
        const auto info = RootContentController::validateMenuItem(Action::GetInfo, c.category);
        const auto remove = RootContentController::validateMenuItem(Action::Delete, c.category);
        // Visibility is checked on its own as well: where Edit does not apply it must be hidden
        // and not just greyed. Delete is the opposite case, always shown and merely disabled.
        EXPECT_EQ(edit.visible && edit.enabled, c.edit) << c.row;
        EXPECT_EQ(edit.visible, c.edit) << c.row;
        EXPECT_EQ(info.visible && info.enabled, c.info) << c.row;
        EXPECT_TRUE(remove.visible) << c.row;
        EXPECT_EQ(remove.enabled, c.deleteEnabled) << c.row;
    }
    // The buttons under the outline that open the add and action menus say what they do.
    const auto* add = outline_->findChild<QToolButton*>(QStringLiteral("addButton"));
    const auto* more = outline_->findChild<QToolButton*>(QStringLiteral("actionButton"));
    ASSERT_TRUE(add && more);
    EXPECT_EQ(add->toolTip(), QStringLiteral("Create a new category"));
    EXPECT_EQ(more->toolTip(), QStringLiteral("More action..."));
}

// A new category goes to the store used last when it is open, otherwise to the local store; its title may be
// empty; it lands after the category of the largest order, becomes current and its store is remembered.
TEST_F(CategoryCommandsTest, NewCategoryFlow) {
    // The orders 1 and 7 leave a gap, so an order taken from the number of categories (3) would
    // fail the check for more than 7 below.
    makeCategory(QStringLiteral("Bank"), 1);
    makeCategory(QStringLiteral("Mail"), 7);
    showWith(nullptr);
    // The remembered store is one that is not open, so the editor has to fall back to the local
    // store in its pop-up.
    ASSERT_TRUE(UserDefaults::sharedInstance().setValue(QStringLiteral("defaultSynchronizationLocation"),
                                                        QStringLiteral("FileContextDropbox-gone")));
    outline_->newCategoryLocal();
    CategoryDetailWindowController* editor = outline_->categoryEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->titleTextField()->text(), QStringLiteral("New Category"));
    EXPECT_EQ(editor->syncPopUpButton()->currentData().toString(), ContextObjectFactory::defaultName());
    EXPECT_TRUE(editor->smartviewSearchTextField()->isHidden());
    EXPECT_FALSE(editor->doubleProtectedButton()->isHidden());
    // The emptied title must be kept as it is, not replaced by the suggested "New Category"; that
    // is why the list of names ends with an empty string.
    editor->titleTextField()->clear();
    editor->detailTextField()->setText(QStringLiteral("Mine"));
    editor->doneButtonPressed();
    EXPECT_FALSE(manager().sheet());

    EXPECT_EQ(names(), (QStringList{QStringLiteral("Bank"), QStringLiteral("Mail"), QString()}));
    const CatICPtr created = CurrentCategoryManager::sharedInstance().currentCategoryIC();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->localizedName().value_or(QString()), QString());
    EXPECT_EQ(created->localizedDescription(), QStringLiteral("Mine"));
    EXPECT_EQ(created->iconName().value_or(QString()), QStringLiteral("IconCategory_Box.png"));
    EXPECT_GT(created->catOrder(), 7.0);
    // The name of the store that was not open has been overwritten by the store really used.
    EXPECT_EQ(UserDefaults::sharedInstance().stringForKey(QStringLiteral("defaultSynchronizationLocation")),
              ContextObjectFactory::defaultName());
    EXPECT_EQ(outline_->currentSelectedCategory()->catID(), created->catID());
}

// Editing in the same store changes the category in place: no waiting sheet, same identity, items kept.
TEST_F(CategoryCommandsTest, EditInTheSameStoreDoesNotMove) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"), 1);
    makeItem(bank, QStringLiteral("Checking"));
    showWith(bank);
    outline_->editCategory(bank);
    CategoryDetailWindowController* editor = outline_->categoryEditor();
    ASSERT_TRUE(editor);
    // With one store on offer, the editor cannot ask for a move, so Done has to take the path that
    // edits in place.
    ASSERT_EQ(editor->syncPopUpButton()->count(), 1);
    EXPECT_EQ(editor->titleTextField()->text(), QStringLiteral("Bank"));
    // The placeholder and the tag would come out changed if the title passed through argument
    // substitution or were read as rich text.
    editor->titleTextField()->setText(QStringLiteral("Bank %1 <b>"));
    editor->changeIconTo(QStringLiteral("IconCategory_Camera.png"));
    editor->doneButtonPressed();
    EXPECT_FALSE(presenter_->log.join(' ').contains(QStringLiteral("WaitingProcessWindowController")));
    EXPECT_EQ(names(), QStringList{QStringLiteral("Bank %1 <b>")});
    // Fetched again through a new section, so the icon and the card count are not just those of
    // the objects the test already holds.
    const CatICPtr again = Section(Section::CatSectionLocalName).categorieICs().value(0);
    EXPECT_EQ(again->catID(), bank->catID());
    EXPECT_EQ(again->iconName().value_or(QString()), QStringLiteral("IconCategory_Camera.png"));
    EXPECT_EQ(again->itemCount(), 1);
}

// A move to another store that fails leaves the category where it was with its cards, lowers the busy flag,
// closes the waiting sheet, lets both stores refresh again and tells the user.
TEST_F(CategoryCommandsTest, FailedMoveRestoresStateAndTells) {
    // An import service that moves nothing and reports failure. The answer comes from the event
    // loop after importItems has returned, so the caller has to cope with a late result; the
    // completion is copied because the reference may be gone by then.
    struct FailingImports : ModelServicesProvider {
        void importItems(const std::shared_ptr<ContextObject>&, const ManagedObjectPtr&, const QList<ManagedObjectPtr>&,
                         int, const ImportCompletion& completion) override {
            QTimer::singleShot(0, [completion] { completion(false); });
        }
    };
    const std::shared_ptr<ModelServices> previous = ModelServices::instance();
    ModelServices::setInstance(std::make_shared<FailingImports>());
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"), 1);
    makeItem(bank, QStringLiteral("Checking"));
    showWith(bank);
    // The only other store a test can open is the decoy safe's: shown alone, it is the one the pop-up offers.
    ASSERT_TRUE(
        ContextManagement::sharedInstance().managedObjectContextForType(ContextObjectFactory::fileContextFake(), true));
    ContextManagement::sharedInstance().setFakeSafeState(true);
    const ContextObjectPtr decoy = ContextObjectFactory::fileContextFake();
    // Noted before the move, because the check at the end is that the store is watched exactly as
    // it was, whichever way that is.
    const bool decoyWatched = decoy->isFilePresenterRegistered();
    outline_->editCategory(bank);
    CategoryDetailWindowController* editor = outline_->categoryEditor();
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->syncPopUpButton()->currentData().toString(), ContextObjectFactory::fakeName());
    // Cleared after the editor has opened, so the count of waiting-sheet entries below covers the
    // move alone.
    presenter_->log.clear();
    editor->doneButtonPressed();
    // An expectation and not an assertion: if the alert never comes, the decoy state and the
    // import service are still put back by the next lines.
    EXPECT_TRUE(QTest::qWaitFor([&] { return manager().hasAlert(); }, 5000));
    // Put back before the checks, since the section read further down has to list the user's own
    // categories again.
    ContextManagement::sharedInstance().setFakeSafeState(false);
    ModelServices::setInstance(previous);

    EXPECT_FALSE(manager().isAppInBatch());
    EXPECT_EQ(presenter_->log.filter(QStringLiteral("WaitingProcessWindowController")).size(), 2)
        << presenter_->log.join(' ').toStdString();
    EXPECT_FALSE(manager().sheet());
    EXPECT_TRUE(presenter_->lastAlert.message.contains(QStringLiteral("could not be moved")));
    // Both ends of the move are checked, as a store left with its refresh forbidden would stop
    // showing changes to its categories.
    EXPECT_TRUE(local_->isCategoryListRefreshAllowed());
    EXPECT_TRUE(decoy->isCategoryListRefreshAllowed());
    EXPECT_EQ(decoy->isFilePresenterRegistered(), decoyWatched);
    const CatICPtr kept = Section(Section::CatSectionLocalName).categorieICs().value(0);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->catID(), bank->catID());
    EXPECT_EQ(kept->itemCount(), 1);
}

// A move to a cloud store in synchronisation: the cards arrive there and leave the local store, the category
// becomes current in its new store, the outline shows it there and its store becomes the one new categories use.
TEST_F(CategoryCommandsTest, MoveToACloudStore) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"), 1);
    makeItem(bank, QStringLiteral("Checking"));
    makeItem(bank, QStringLiteral("Savings"));
    ContextManagement& registry = ContextManagement::sharedInstance();
    // Asking for the context opens the store, but it starts in its own time, hence the wait of up
    // to 10 seconds before anything is moved into it.
    ASSERT_TRUE(registry.useriCloudManagedObjectContextWithName(QStringLiteral("iCloud0")));
    const ContextObjectPtr cloud = ContextObjectFactory::fileContextiCloudWithName(QStringLiteral("iCloud0"));
    ASSERT_TRUE(cloud);
    ASSERT_TRUE(QTest::qWaitFor([&] { return registry.isStartedForType(cloud); }, 10000));
    cloud->setIsInSynch(true);
    showWith(bank);
    outline_->editCategory(bank);
    CategoryDetailWindowController* editor = outline_->categoryEditor();
    ASSERT_TRUE(editor);
    const int choice = editor->syncPopUpButton()->findData(cloud->name());
    // findData gives -1 for a store that is not offered; with that index the pop-up would have no
    // choice at all and the move would test nothing.
    ASSERT_GE(choice, 0);
    editor->syncPopUpButton()->setCurrentIndex(choice);
    editor->doneButtonPressed();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The move shows by the current category changing its store. The batch may still be
            // busy at that moment, so its end is awaited separately.
            const CatICPtr current = CurrentCategoryManager::sharedInstance().currentCategoryIC();
            return current && current->context() == cloud;
        },
        10000))
        << presenter_->log.join(' ').toStdString();
    EXPECT_TRUE(waitForBatchEnd());
    EXPECT_FALSE(manager().hasAlert()) << presenter_->lastAlert.message.toStdString();

    // Taken from the current category and not from the old handle, which was made for the record
    // in the local store. Both cards, Checking and Savings, must have come along.
    const CatICPtr moved = CurrentCategoryManager::sharedInstance().currentCategoryIC();
    EXPECT_EQ(moved->localizedName().value_or(QString()), QStringLiteral("Bank"));
    EXPECT_EQ(moved->itemCount(), 2);
    EXPECT_TRUE(cloud->isCategoryListRefreshAllowed());
    EXPECT_TRUE(local_->isCategoryListRefreshAllowed());
    // The section mixes the categories of several stores, so its size says nothing here; those
    // still in the local store are counted by their context.
    int inLocal = 0;
    for (const CatICPtr& category : Section(Section::CatSectionLocalName).categorieICs()) {
        if (category->context() == local_)
            ++inLocal;
    }
    EXPECT_EQ(inLocal, 0);
    // The outline is asked as well: its row has to carry the category of the new store, not a
    // stale one from before the move.
    const QModelIndex row = rowOf(moved);
    ASSERT_TRUE(row.isValid());
    EXPECT_EQ(row.data(CategoryOutlineModel::CategoryRole).value<CatICPtr>()->context(), cloud);
    EXPECT_TRUE(row.data(CategoryOutlineModel::SharedAcrossDevicesRole).toBool());
    EXPECT_EQ(UserDefaults::sharedInstance().stringForKey(QStringLiteral("defaultSynchronizationLocation")),
              cloud->name());
}

// A new saved search is titled with the search text (and the category when limited) and keeps the text.
TEST_F(CategoryCommandsTest, NewSavedSearchFlow) {
    // The placeholder in the name would be replaced if the name were put into the title first and
    // another argument after it.
    const CatICPtr bank = makeCategory(QStringLiteral("Bank %1"), 1);
    showWith(bank);
    CurrentCategoryManager::sharedInstance().setCurrentSearchingCriteria(QStringLiteral("visa"));
    struct Case {
        bool limited;
        QString title;
        // The identity of the category the search is limited to, or empty when it covers them all.
        QString bound;
    };
    for (const Case& c : {Case{false, "Search for \"visa\"", QString()},
                          Case{true, "Search for \"visa\" in \"Bank %1\"", bank->catID().value_or(QString())}}) {
        // Needed on each pass: the first one leaves the new saved search current, and the limited
        // search takes its name and its bound from the current category.
        CurrentCategoryManager::setCurrentCategoryICInSectionIC(
            bank, Section::SectionCategoryInteractionControllerWithSectionKey(Section::CatSectionLocalName));
        // The command arrives as a notification whose value says whether the search is limited to
        // the current category. The search text is not passed along but comes from the searching
        // criteria set above.
        NotificationCenter::defaultCenter().post(QStringLiteral("CreateNewSmartView"), c.limited);
        CategoryDetailWindowController* editor = outline_->categoryEditor();
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->titleTextField()->text(), c.title);
        EXPECT_EQ(editor->smartviewSearchTextField()->text(), QStringLiteral("visa"));
        EXPECT_TRUE(editor->searchInLabel()->isHidden());
        EXPECT_TRUE(editor->syncPopUpButton()->isHidden());
        editor->doneButtonPressed();
        const CatICPtr saved = CurrentCategoryManager::sharedInstance().currentCategoryIC();
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->smartViewType(), CategoryInteractionController::SavedSearch);
        EXPECT_EQ(saved->localizedName().value_or(QString()), c.title);
        EXPECT_EQ(saved->coreDataCategory()->stringValue(QStringLiteral("search_text")), QStringLiteral("visa"));
        // For the limited case this is Bank's identity, so the search stays tied to the category
        // even though its title only quotes the name.
        EXPECT_EQ(saved->coreDataCategory()->stringValue(QStringLiteral("catID_search")), c.bound);
    }
}

// Editing a locked protected category that is not current asks for ITS passcode before the editor opens, and
// switching its protection off asks for its passcode again, never for the current category's.
TEST_F(CategoryCommandsTest, LockedCategoryIsEditedWithItsOwnPasscode) {
    // The two passcodes differ, so a check against the wrong category's passcode cannot pass by
    // chance.
    const CatICPtr open = makeProtectedCategory(QStringLiteral("Open"), QStringLiteral("1111"), 1);
    const CatICPtr vault = makeProtectedCategory(QStringLiteral("Vault"), QStringLiteral("2222"), 2);
    showWith(open);
    // The current category is unlocked first, to show that its open state does not carry over to
    // Vault.
    ASSERT_TRUE(
        CurrentCategoryManager::sharedInstance().currentCategoryIC()->authenticatePassword(QStringLiteral("1111")));

    // The clicked row is set apart from the selected one, which is still Open, as when a menu is
    // opened on another row.
    outline_->setClickedIndex(rowOf(vault));
    outline_->editCategory(outline_->currentClickedCategory());
    EXPECT_FALSE(outline_->categoryEditor()) << "no editor before the passcode";
    typeIntoKeypad(QStringLiteral("1111")); // the current category's passcode opens nothing
    EXPECT_FALSE(outline_->categoryEditor());
    // The command is not given again: the keypad stays up after a wrong passcode and takes the
    // next try.
    typeIntoKeypad(QStringLiteral("2222"));
    CategoryDetailWindowController* editor = outline_->categoryEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->titleTextField()->text(), QStringLiteral("Vault"));

    QCheckBox* box = editor->doubleProtectedButton();
    ASSERT_TRUE(box->isChecked());
    struct Entry {
        QString passcode;
        bool stillOn;
    };
    // The wrong passcode leaves the protection on, the empty entry types nothing and leaves it on
    // too, and 2222 at last switches it off.
    for (const Entry& e : {Entry{"1111", true}, Entry{"", true}, Entry{"2222", false}}) {
        // A keypad left up by the pass before is used again; the box is clicked only when there is
        // none.
        if (!manager().popoverContent()) {
            box->click();
            EXPECT_TRUE(box->isChecked()) << "switched back on until the passcode is typed";
        }
        if (!e.passcode.isEmpty())
            typeIntoKeypad(e.passcode);
        EXPECT_EQ(box->isChecked(), e.stillOn) << e.passcode.toStdString();
    }
    editor->doneButtonPressed();
    // Vault was made with order 2, so it is the second entry; the assertion on its identity guards
    // the check that follows.
    const CatICPtr after = Section(Section::CatSectionLocalName).categorieICs().value(1);
    ASSERT_EQ(after->catID(), vault->catID());
    EXPECT_FALSE(after->isDoubleProtected());
    // The category that was current all along keeps its protection: the change went to the edited
    // one alone.
    EXPECT_TRUE(CurrentCategoryManager::sharedInstance().currentCategoryIC()->isDoubleProtected());
}

// Deleting asks for a locked category's own passcode first, then for confirmation; the neighbour becomes
// current, or the Favorites view when the category was the only one.
TEST_F(CategoryCommandsTest, DeleteAsksForThePasscodeThenConfirms) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"), 1);
    const CatICPtr vault = makeProtectedCategory(QStringLiteral("Vault"), QStringLiteral("2222"), 2);
    makeItem(vault, QStringLiteral("A"));
    makeItem(vault, QStringLiteral("B"));
    showWith(bank);
    // The category is taken from the outline's row, as the menu would get it, and not from the
    // handle the test made.
    outline_->removeCategoryWithWarningIfNecessary(
        rowOf(vault).data(CategoryOutlineModel::CategoryRole).value<CatICPtr>());
    EXPECT_FALSE(manager().hasAlert());
    // A wrong passcode must not even lead to the question, since its text tells the name and the
    // number of cards.
    typeIntoKeypad(QStringLiteral("0000"));
    EXPECT_FALSE(manager().hasAlert());
    typeIntoKeypad(QStringLiteral("2222"));
    ASSERT_TRUE(manager().hasAlert());
    EXPECT_EQ(presenter_->lastAlert.title, QStringLiteral("Confirmation"));
    EXPECT_TRUE(presenter_->lastAlert.message.startsWith(QStringLiteral("Vault contains 2 cards.")));
    // The second button cancels, and both categories are still there.
    pressAlert(WindowManager::kSecondButtonReturn);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Bank"), QStringLiteral("Vault")}));

    // The passcode typed for the cancelled deletion is not remembered: the keypad has to come up
    // again before the question.
    outline_->removeCategoryWithWarningIfNecessary(vault);
    typeIntoKeypad(QStringLiteral("2222"));
    pressAlert(WindowManager::kFirstButtonReturn);
    EXPECT_EQ(names(), QStringList{QStringLiteral("Bank")});
    EXPECT_EQ(CurrentCategoryManager::sharedInstance().currentCategoryIC()->catID(), bank->catID());

    // The last category: an empty one goes at once and Favorites becomes current.
    outline_->removeCategoryWithWarningIfNecessary(bank);
    if (manager().hasAlert())
        pressAlert(WindowManager::kFirstButtonReturn);
    EXPECT_TRUE(names().isEmpty());
    const CatICPtr now = CurrentCategoryManager::sharedInstance().currentCategoryIC();
    // No current category is accepted as well as another one; what counts is that nothing points
    // at the deleted one.
    EXPECT_TRUE(!now || now->catID() != bank->catID()) << "the deleted category is not current any more";
}

// A pasted category lands right after the selected row, or last when the last row (or none) is selected; the
// batch is busy until its end and closes only its own waiting sheet.
TEST_F(CategoryCommandsTest, PastedCategoryLandsAfterTheSelectedRow) {
    struct Case {
        QString selected;
        QStringList expected;
    };
    // C is copied each time. After A it lands between A and B, giving A, C, B, C; with C or
    // nothing selected it goes to the end, giving A, B, C, C.
    for (const Case& c :
         {Case{"A", {"A", "C", "B", "C"}}, Case{"C", {"A", "B", "C", "C"}}, Case{"", {"A", "B", "C", "C"}}}) {
        // The cases share one store, so the categories of the pass before, the pasted one
        // included, are deleted first.
        for (const CatICPtr& category : Section(Section::CatSectionLocalName).categorieICs())
            ASSERT_TRUE(category->deleteCatWithDBCommit(true, false));
        const CatICPtr a = makeCategory(QStringLiteral("A"), 1);
        makeCategory(QStringLiteral("B"), 2);
        const CatICPtr cat = makeCategory(QStringLiteral("C"), 3);
        // Makes C current and selected, which is what copy takes. The case "C" keeps this
        // selection, so no branch is needed for it below.
        showWith(cat);
        outline_->copy();
        const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
        ASSERT_TRUE(copied && copied->hasFormat(CategoryInteractionController::CategoryPasteboardType));
        if (c.selected == "A")
            select(a);
        else if (c.selected.isEmpty())
            outline_->outlineView()->selectionModel()->clearSelection();
        // Opening and copying are over, so what the log holds after this comes from the paste.
        presenter_->log.clear();
        outline_->paste();
        ASSERT_TRUE(waitForBatchEnd());
        EXPECT_EQ(names(), c.expected) << c.selected.toStdString();
        EXPECT_EQ(presenter_->log.filter(QStringLiteral("WaitingProcessWindowController")).size(), 2)
            << presenter_->log.join(' ').toStdString();
    }
}

// Only the user's own stores answer a pasted payload: categories of the decoy safe, of a store not open, or
// locked behind their own passcode are refused, and so are items of the decoy safe.
TEST_F(CategoryCommandsTest, ForeignPayloadIsRefused) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"), 1);
    const CatICPtr vault = makeProtectedCategory(QStringLiteral("Vault"), QStringLiteral("2222"), 2);
    const auto decoyMoc =
        ContextManagement::sharedInstance().managedObjectContextForType(ContextObjectFactory::fileContextFake(), true);
    const CatICPtr decoy = CategoryInteractionController::CatICNewinMoc(decoyMoc, 1);
    decoy->setName(QStringLiteral("Decoy"));
    ASSERT_TRUE(decoy->commitChangesWithChangeNotification(false));
    const ItemICPtr decoyItem = makeWebAccount(decoy);
    ASSERT_TRUE(decoyItem);
    // Saved for real, so the refusal cannot be put down to records that do not exist.
    ASSERT_NE(decoyMoc->save(), ManagedObjectContext::SaveResult::Failed);
    showWith(bank);

    // A valid payload of Bank in which just the store name is changed, so the name alone is the
    // reason for the refusal.
    QVariantMap unknownStore = bank->pasteboardPropertyList();
    unknownStore.insert(QStringLiteral("context"), QStringLiteral("FileContextDropbox-elsewhere"));
    struct Case {
        const char* what;
        QByteArray categories;
        QList<ItemPasteboard::Entry> items;
    };
    for (const Case& c :
         {Case{"decoy category", CategoryInteractionController::pasteboardDataForCategories({decoy}), {}},
          Case{"store not open", PropertyList::toXml(QVariantList{unknownStore}).value_or(QByteArray()), {}},
          Case{"locked category", CategoryInteractionController::pasteboardDataForCategories({vault}), {}},
          Case{"decoy item", {}, {{decoyItem->itemID(), ContextObjectFactory::fakeName()}}}}) {
        auto* mime = new QMimeData;
        if (!c.categories.isEmpty())
            mime->setData(CategoryInteractionController::CategoryPasteboardType, c.categories);
        if (!c.items.isEmpty())
            ItemPasteboard::writeItems(mime, c.items);
        // The clipboard takes ownership of the data, so the test does not delete it.
        QGuiApplication::clipboard()->setMimeData(mime);
        presenter_->log.clear();
        outline_->paste();
        // Gives a batch or a sheet that was merely queued the time to show up before the checks
        // say that there is none.
        QTest::qWait(20);
        EXPECT_FALSE(manager().isAppInBatch()) << c.what;
        EXPECT_TRUE(presenter_->log.filter(QStringLiteral("WaitingProcessWindowController")).isEmpty()) << c.what;
        EXPECT_EQ(names(), (QStringList{QStringLiteral("Bank"), QStringLiteral("Vault")})) << c.what;
        // Bank is the current category, the place where an accepted item would have landed.
        EXPECT_EQ(bank->itemCount(), 0) << c.what;
        // A refusal may tell the user; the alert is closed so that the next case starts without
        // one.
        if (manager().hasAlert())
            pressAlert(WindowManager::kFirstButtonReturn);
    }
    // A copy of the real safe does not survive the lock: our type leaves the clipboard, the text stays.
    select(bank);
    outline_->copy();
    auto* withText = new QMimeData;
    // The bytes are copied out while the clipboard still holds the old data, which setMimeData
    // replaces a moment later.
    withText->setData(
        CategoryInteractionController::CategoryPasteboardType,
        QGuiApplication::clipboard()->mimeData()->data(CategoryInteractionController::CategoryPasteboardType));
    withText->setText(QStringLiteral("kept"));
    QGuiApplication::clipboard()->setMimeData(withText);
    // The lock is announced by its notification alone, and the clipboard is read straight after
    // it, so the cleaning must be done before the post returns.
    NotificationCenter::defaultCenter().post(Notifications::lockTheApplication);
    // Asked for again, because the cleaning may have put a new object in place of the one set
    // above.
    const QMimeData* after = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(after);
    EXPECT_FALSE(after->hasFormat(CategoryInteractionController::CategoryPasteboardType));
    EXPECT_EQ(after->text(), QStringLiteral("kept"));
}

// Drops onto the outline's rows, sent as real drag events: what each row takes and what it refuses.
TEST_F(CategoryCommandsTest, DropsOntoRows) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"), 1);
    const CatICPtr mail = makeCategory(QStringLiteral("Mail"), 2);
    const CatICPtr vault = makeProtectedCategory(QStringLiteral("Vault"), QStringLiteral("2222"), 3);
    const ItemICPtr item = makeItem(bank, QStringLiteral("Checking"));
    showWith(bank);
    QTemporaryDir folder;
    const QString note = folder.filePath(QStringLiteral("note.txt"));
    QFile file(note);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file has to exist, as the accepted drop makes a card from it.
    file.write("hello");
    file.close();

    QTreeView* view = outline_->outlineView();
    const auto middleOf = [view](const QModelIndex& index) { return view->visualRect(index).center(); };
    // Item payloads count only with this session's mark, as in the item list.
    const auto itemsPayload = [&] { return ItemListPasteboard::mimeDataForItems({item}); };
    // The same item as in the accepted payload, written without the mark, so that the mark is the
    // one difference between the two cases.
    const auto unmarkedItemsPayload = [&] {
        auto* mime = new QMimeData;
        ItemPasteboard::writeItems(mime, {{item->itemID(), local_->name()}});
        return mime;
    };
    const auto filesPayload = [](const QList<QUrl>& urls) {
        auto* mime = new QMimeData;
        mime->setUrls(urls);
        return mime;
    };
    struct Case {
        const char* what;
        // Stays the test's own: a drag event only points at its data.
        QMimeData* payload;
        QPoint at;
        bool accepted;
    };
    // The payloads and points are all built before the first drop. The accepted move of the item
    // comes last, so the refusals before it are tried while Checking is still in Bank.
    const QList<Case> cases = {
        {"items onto the current category", itemsPayload(), middleOf(rowOf(bank)), false},
        {"items onto a locked category", itemsPayload(), middleOf(rowOf(vault)), false},
        {"items onto a section header", itemsPayload(), middleOf(outline_->model()->index(0, 0)), false},
        {"a remote file onto a category", filesPayload({QUrl(QStringLiteral("https://example.com/a.txt"))}),
         middleOf(rowOf(mail)), false},
        {"a local file onto a category", filesPayload({QUrl::fromLocalFile(note)}), middleOf(rowOf(mail)), true},
        {"items without this session's mark", unmarkedItemsPayload(), middleOf(rowOf(mail)), false},
        {"items onto another category", itemsPayload(), middleOf(rowOf(mail)), true},
    };
    for (const Case& c : cases) {
        // As a real drag: the viewport is entered first, then moved over, then dropped on.
        QDragEnterEvent enter(c.at, Qt::CopyAction | Qt::MoveAction, c.payload, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        QDragMoveEvent move(c.at, Qt::CopyAction | Qt::MoveAction, c.payload, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        // The move and the drop must give the same answer, so that what the cursor promises is
        // what happens.
        EXPECT_EQ(move.isAccepted(), c.accepted) << c.what;
        QDropEvent drop(c.at, Qt::CopyAction | Qt::MoveAction, c.payload, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &drop);
        EXPECT_EQ(drop.isAccepted(), c.accepted) << c.what;
        ASSERT_TRUE(waitForBatchEnd()) << c.what;
        // Deleted once the batch is over, when the drop has no more use for it.
        delete c.payload;
    }
    // Two cards are expected in Mail: the one made from note.txt and Checking, moved from Bank.
    EXPECT_TRUE(QTest::qWaitFor([&] { return mail->itemCount() == 2; }, 5000));
    EXPECT_EQ(bank->itemCount(), 0) << "dropped items move";
}

// A category dragged in its own section is reordered with the gap arithmetic; onto a row, onto another section
// or at the top level it is refused and nothing changes.
TEST_F(CategoryCommandsTest, CategoryDragReordersWithinItsSection) {
    struct Case {
        QString dragged;
        int childIndex;
        bool accepted;
        QStringList expected;
    };
    // The index is the gap in the list before the category is taken out. A at gap 3 goes in front
    // of D, giving B, C, A, D. For B the gaps 1 and 2 are its own two sides, so nothing would move
    // and the drop is refused. An index of -1 means onto a row.
    for (const Case& c : {Case{"A", 3, true, {"B", "C", "A", "D"}}, Case{"D", 0, true, {"D", "A", "B", "C"}},
                          Case{"B", 1, false, {"A", "B", "C", "D"}}, Case{"B", 2, false, {"A", "B", "C", "D"}},
                          Case{"A", -1, false, {"A", "B", "C", "D"}}}) {
        for (const CatICPtr& category : Section(Section::CatSectionLocalName).categorieICs())
            ASSERT_TRUE(category->deleteCatWithDBCommit(true, false));
        QMap<QString, CatICPtr> made;
        // A to D get the orders 1 to 4, so the start order is known in each pass.
        for (int i = 0; i < 4; ++i)
            made.insert(QString(QChar('A' + i)), makeCategory(QString(QChar('A' + i)), i + 1));
        showWith(made.value("A"));
        const QModelIndex section = outline_->model()->index(0, 0);
        // Stands for the start of the drag; the section goes with the category so that a drop can
        // be compared with where it came from.
        outline_->setDraggedCategory(made.value(c.dragged), outline_->model()->sectionOf(section));
        auto mime = std::make_unique<QMimeData>();
        mime->setData(CategoryInteractionController::CategoryPasteboardType,
                      CategoryInteractionController::pasteboardDataForCategories({made.value(c.dragged)}));
        // A drop onto a row has that row, C, as its parent; a drop between rows has the section.
        const QModelIndex parent = c.childIndex < 0 ? rowOf(made.value("C")) : section;
        // Accepting is tried only after validation, as a view would do it.
        const bool valid = outline_->validateDrop(mime.get(), parent, c.childIndex);
        const bool accepted = valid && outline_->acceptDrop(mime.get(), parent, c.childIndex);
        EXPECT_EQ(accepted, c.accepted) << c.dragged.toStdString() << "@" << c.childIndex;
        EXPECT_EQ(names(), c.expected) << c.dragged.toStdString() << "@" << c.childIndex;
        QStringList shown;
        for (int r = 0; r < outline_->model()->rowCount(section); ++r)
            shown << outline_->model()->index(r, 0, section).data().toString();
        EXPECT_EQ(shown, c.expected) << "the outline's rows follow";
        // Never onto the smart-view section nor at the top level.
        EXPECT_FALSE(outline_->validateDrop(mime.get(), outline_->model()->index(1, 0), 0));
        // Called without validation, so accepting has to refuse the top level by itself.
        EXPECT_FALSE(outline_->acceptDrop(mime.get(), QModelIndex(), 1));
        // Ends the drag, so the next pass does not start with a category that is about to be
        // deleted.
        outline_->setDraggedCategory(nullptr, nullptr);
    }
}

// The icon chooser opens on the category's icon without reporting it; a click reports the clicked icon.
TEST_F(CategoryCommandsTest, IconChooserSelectsQuietlyAndReportsClicks) {
    // One recorder serves all the choosers below, so its list must still be empty when the click
    // comes.
    struct Recorder : IconCategoryChooserDelegate {
        QStringList chosen;
        void changeIconTo(const QString& name) override { chosen << name; }
    } recorder;
    const QStringList icons = CategoryInteractionController::catIconAvailable();
    ASSERT_TRUE(icons.contains(QStringLiteral("IconCategory_Box.png")));
    // The second name is checked against the available icons: if it is not among them, no item may
    // be selected.
    for (const QString& initial : {QStringLiteral("IconCategory_Box.png"), QStringLiteral("IconCategory_None.png")}) {
        IconCategoryChooser chooser;
        // Set before the initial icon, so that a report made while the icon is set would be
        // caught.
        chooser.setDelegate(&recorder);
        chooser.setInitialFileImage(initial);
        chooser.show();
        QApplication::processEvents();
        IconCategoryItem* selected = chooser.selectedItem();
        EXPECT_EQ(selected ? selected->representedObject() : QString(), icons.contains(initial) ? initial : QString());
        EXPECT_TRUE(recorder.chosen.isEmpty());
    }
    IconCategoryChooser chooser;
    chooser.setDelegate(&recorder);
    chooser.setInitialFileImage(QStringLiteral("IconCategory_Box.png"));
    chooser.show();
    IconCategoryItem* other = chooser.items().last();
    QTest::mouseClick(other, Qt::LeftButton);
    // Exactly one entry: the click is reported once, and opening on the box icon added nothing.
    EXPECT_EQ(recorder.chosen, QStringList{other->representedObject()});
    EXPECT_EQ(chooser.selectedItem(), other);
}

} // namespace
