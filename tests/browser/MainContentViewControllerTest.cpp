#include "BrowserFixture.h"

#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"

#include "browser/BrowserServicesProvider.h"
#include "browser/batch/BatchMaskWait.h"
#include "browser/cards/ThumbnailCardDelegate.h"
#include "browser/list/EmptyViewControllerOverlay.h"
#include "browser/list/ItemListCommands.h"
#include "browser/list/ItemListModel.h"
#include "browser/list/ItemPreviewDialog.h"
#include "browser/list/MainContentViewController.h"
#include "browser/outline/CategoryOutlineModel.h"
#include "browser/outline/RootContentController.h"
#include "platform/Clock.h"
#include "shell/RecordingPresenter.h"
#include "shell/door/DoorContainerController.h"
#include "shell/logic/DoorState.h"
#include "shell/logic/WindowManager.h"
#include "shell/workflows/CPWFAnswerSecreteQuestions.h"
#include "shell/workflows/ChangePasswordWorkFlow.h"
#include "store/passcodes/CategoryPasswordController.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassCategory.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTreeView>

namespace {

class MainContentViewControllerTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        CategoryPasswordController::setCurrentCategoryProvider(
            [] { return CurrentCategoryManager::sharedInstance().currentCategoryIC(); });
        list_ = std::make_unique<MainContentViewController>();
        list_->resize(900, 600);
        list_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list_.get()));
    }
    void TearDown() override {
        list_.reset();
        WindowManager::setSharedInstance(nullptr);
        Clock::setShared(nullptr);
        BrowserFixture::TearDown();
    }
    // A fresh window manager whose alerts are recorded, so that a test answers them as a user would; dropped again
    // after the test.
    std::shared_ptr<RecordingPresenter> recordAlerts() {
        auto presenter = std::make_shared<RecordingPresenter>();
        WindowManager::setSharedInstance(std::make_unique<WindowManager>());
        WindowManager::sharedInstance().setPresenter(presenter);
        return presenter;
    }
    // One item "Checking" in the category, shown and selected.
    ItemICPtr showOneSelectedItem(const CatICPtr& category) {
        const ItemICPtr item = makeItem(category, QStringLiteral("Checking"), 1);
        show(category);
        list_->selectItems({item});
        return item;
    }
    // Asks to delete the selection and answers OK.
    void deleteConfirmed(const RecordingPresenter& presenter) {
        list_->deleteSelectedItems();
        WindowManager::sharedInstance().alertDidEnd(presenter.lastAlert.id, WindowManager::kFirstButtonReturn);
    }
    void show(const CatICPtr& category) {
        makeCurrent(category);
        list_->setCategory(category);
        QCoreApplication::processEvents();
    }
    std::unique_ptr<MainContentViewController> list_;
};

// A long category is shown without reading every item: each mode reads the rows it shows (and a batch around
// them), the rest stays unread until asked for.
TEST_F(MainContentViewControllerTest, ALongListReadsTheRowsItShows) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"));
    const ItemICPtr web = templateIC(kWebAccount);
    constexpr int kItems = 400;
    for (int i = 0; i < kItems; ++i) {
        const ItemICPtr item = ItemInterationController::createNewItemInterationControllerIntoCatIC(bank, web);
        ASSERT_TRUE(item);
        item->setItemInNormalState();
    }
    save();
    auto& manager = CurrentCategoryManager::sharedInstance();
    for (int mode : {0, 1, 2}) {
        // Another context's save lets go of the rows this one kept: the list reads them anew.
        const auto other = ManagedObjectContext::create(moc_->recordStore());
        other->insertNewObject(QStringLiteral("TYPE"));
        ASSERT_EQ(other->save(), ManagedObjectContext::SaveResult::Saved);
        list_->setCategory(nullptr);
        QCoreApplication::processEvents();
        manager.setViewMode(mode);
        show(bank);
        list_->grab(); // laid out and painted
        ASSERT_EQ(list_->model()->rowCount(), kItems);
        int loaded = 0;
        for (int row = 0; row < kItems; ++row)
            loaded += list_->model()->itemAt(row)->dbItem()->isRowLoaded() ? 1 : 0;
        EXPECT_GT(loaded, 0) << "mode " << mode;
        EXPECT_LE(loaded, 256) << "mode " << mode;
    }
}

// The three modes show the same model and share one selection; the mode follows the stored setting, and a value
// outside the three keeps the mode shown.
TEST_F(MainContentViewControllerTest, ThreeModesShareOneSelection) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"));
    const ItemICPtr a = makeItem(bank, QStringLiteral("A"), 1);
    makeItem(bank, QStringLiteral("B"), 2);
    show(bank);
    QSignalSpy selected(list_.get(), &MainContentViewController::selectedItemChanged);
    auto& manager = CurrentCategoryManager::sharedInstance();
    EXPECT_EQ(list_->shownMode(), 0);
    list_->selectItems({a});
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.last().first().value<ItemICPtr>()->itemID(), a->itemID());

    for (int mode : {1, 2, 0}) {
        manager.setViewMode(mode);
        EXPECT_EQ(list_->shownMode(), mode);
        QAbstractItemView* view = mode == 0   ? static_cast<QAbstractItemView*>(list_->gridView())
                                  : mode == 1 ? list_->listView()
                                              : list_->extendedListView();
        EXPECT_TRUE(view->isVisible());
        EXPECT_EQ(view->selectionModel(), list_->selectionModel());
        ASSERT_EQ(list_->selectedItems().size(), 1);
        EXPECT_EQ(list_->selectedItems().first()->itemID(), a->itemID());
    }
    manager.setViewMode(7);
    EXPECT_EQ(list_->shownMode(), 0);

    // Sorting: the grid always shows the user's order; the extended list's header sets the ordering model.
    manager.setViewMode(2);
    QTest::mouseClick(list_->extendedListView()->header()->viewport(), Qt::LeftButton, {},
                      QPoint(list_->extendedListView()->header()->sectionViewportPosition(0) + 20, 5));
    EXPECT_EQ(list_->model()->sortKey(), "order"); // the click is announced on the next turn
    ASSERT_TRUE(QTest::qWaitFor([&] { return list_->model()->sortKey() == "title"; }, 1000));
    manager.setViewMode(0);
    EXPECT_EQ(list_->model()->sortKey(), "order");
    list_->deselectAll();
    EXPECT_EQ(selected.last().first().value<ItemICPtr>(), nullptr);
}

// The category door: a locked category shows its door and no items; a wrong passcode shakes it, the right one
// shows the items; leaving and coming back closes it again.
TEST_F(MainContentViewControllerTest, CategoryDoor) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"), 1);
    const CatICPtr vault = makeProtectedCategory(QStringLiteral("Vault"), QStringLiteral("1234"));
    makeItem(vault, QStringLiteral("Secret"), 1);
    vault->logOut();
    show(vault);
    DoorContainerController* door = list_->door();
    EXPECT_FALSE(door->isDoorOpen());
    EXPECT_EQ(list_->model()->rowCount(), 0);
    EXPECT_TRUE(list_->overlay()->message().isEmpty()); // the door, not "empty", explains the missing items

    list_->doorAuthenticateWithPassword(door, QStringLiteral("9999"));
    EXPECT_TRUE(door->doorState().isShaking());
    EXPECT_FALSE(door->isDoorOpen());
    EXPECT_EQ(list_->model()->rowCount(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !door->doorState().isShaking(); }, 2000));

    list_->doorAuthenticateWithPassword(door, QStringLiteral("1234"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return door->isDoorOpen(); }, 2000));
    EXPECT_EQ(list_->model()->rowCount(), 1);

    show(bank);
    EXPECT_TRUE(door->isDoorOpen());
    show(vault);
    EXPECT_FALSE(door->isDoorOpen());
    EXPECT_EQ(list_->model()->rowCount(), 0);
}

// The category door's Reset Passcode runs the reset workflow of the category passcode (its security questions
// first); once it ends, the list and its door are drawn again.
TEST_F(MainContentViewControllerTest, CategoryDoorResetPasscodeRunsItsWorkflow) {
    const std::shared_ptr<RecordingPresenter> presenter = recordAlerts();
    WindowManager& manager = WindowManager::sharedInstance();
    const CatICPtr vault = makeProtectedCategory(QStringLiteral("Vault"), QStringLiteral("1234"));
    vault->logOut();
    show(vault);
    int refreshes = 0;
    NotificationObserver refresh = NotificationCenter::defaultCenter().addObserver(
        Notifications::FORCE_REFRESH_VIEW, [&](const Notification&) { ++refreshes; });

    // A passcode without a kind has nothing to reset: the user is told why nothing opens.
    list_->door()->resetPasswordPressed();
    EXPECT_FALSE(manager.isWorkflowInProgress());
    EXPECT_TRUE(presenter->lastAlert.message.contains(QStringLiteral("no passcode")));
    manager.alertDidEnd(presenter->lastAlert.id, WindowManager::kFirstButtonReturn);

    vault->setEncryptedAttribute(PasswordClassCategory::TypeAttribute, PasswordClass::FourDigit);
    ASSERT_TRUE(vault->commitChangesWithChangeNotification(false));
    list_->door()->resetPasswordPressed();
    ASSERT_TRUE(manager.isWorkflowInProgress());
    auto* flow = qobject_cast<ChangePasswordWorkFlow*>(manager.workFlowWindow());
    ASSERT_TRUE(flow);
    EXPECT_TRUE(std::dynamic_pointer_cast<PasswordClassCategory>(flow->passwordObject()));
    ASSERT_FALSE(flow->viewControllers().isEmpty());
    EXPECT_TRUE(dynamic_cast<CPWFAnswerSecreteQuestions*>(flow->viewControllers().first()));
    flow->cancel();
    EXPECT_FALSE(manager.isWorkflowInProgress());
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(list_->door()->isDoorOpen());
    WindowManager::setSharedInstance(nullptr);
}

// Arrow keys move the grid's selection, row by row and column by column; the grid keeps at least one column.
TEST_F(MainContentViewControllerTest, GridKeys) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"));
    QList<ItemICPtr> items;
    for (int i = 0; i < 6; ++i) {
        items.append(makeItem(bank, QStringLiteral("Item %1").arg(i), i + 1));
    }
    list_->resize(3 * ThumbnailCardDelegate::ColumnWidth + 40, 600); // three columns
    show(bank);
    QListView* grid = list_->gridView();
    grid->setFocus();
    grid->doItemsLayout();
    list_->selectItems({items.at(0)});
    const auto selectedTitle = [&] {
        const ItemICPtr item = list_->currentSelectedItem();
        return item ? item->title().value_or(QString()) : QStringLiteral("(none)");
    };
    ASSERT_EQ(selectedTitle(), "Item 0");
    QTest::keyClick(grid, Qt::Key_Right);
    EXPECT_EQ(selectedTitle(), "Item 1");
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(selectedTitle(), "Item 4");
    QTest::keyClick(grid, Qt::Key_Left);
    EXPECT_EQ(selectedTitle(), "Item 3");
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list_->selectedItems().size(), 6);

    struct Width {
        int width;
        int columns;
    };
    for (const Width& w : {Width{0, 1}, Width{120, 1}, Width{219, 1}, Width{440, 2}, Width{1000, 4}}) {
        EXPECT_EQ(ThumbnailCardDelegate::columnsForWidth(w.width), w.columns) << w.width;
        EXPECT_GE(ThumbnailCardDelegate::marginWidthForWidth(w.width), 0.0) << w.width;
    }
}

// The divider keeps the detail minimum above the bottom, and never leaves the split when it is short.
TEST(MainContentDividerTest, Clamp) {
    struct Case {
        int proposed;
        int height;
        int expected;
    };
    for (const Case& c : {Case{500, 1000, 500}, Case{800, 1000, 622}, Case{100, 300, 0}, Case{-5, 900, 0}}) {
        EXPECT_EQ(MainContentViewController::constrainDividerPosition(c.proposed, c.height), c.expected)
            << c.proposed << " in " << c.height;
    }
}

// The outline and the list as the shell gets them: a refresh selects the current category and shows its items;
// choosing another row makes it current and shows its items.
TEST_F(MainContentViewControllerTest, OutlineSelectionDrivesTheList) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"), 1);
    const CatICPtr mail = makeCategory(QStringLiteral("Mail"), 2);
    makeItem(bank, QStringLiteral("Account"), 1);
    makeItem(mail, QStringLiteral("Inbox"), 1);
    makeItem(mail, QStringLiteral("Work"), 2);
    BrowserServicesProvider services;
    QWidget window;
    std::unique_ptr<QWidget> outlinePane(services.makeCategoryOutline(&window));
    std::unique_ptr<QWidget> listPane(services.makeItemList(&window));
    makeCurrent(mail);
    services.reloadData();
    RootContentController* outline = services.outline();
    EXPECT_EQ(outline->currentSelectedCategory()->catID(), mail->catID());
    EXPECT_EQ(services.itemList()->model()->rowCount(), 2);

    const QModelIndex bankRow = outline->model()->indexOfCategory(
        SectionCategoryInteractionController::CatSectionLocalName, bank->catID().value_or(QString()));
    outline->outlineView()->selectionModel()->setCurrentIndex(bankRow, QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(CurrentCategoryManager::sharedInstance().currentCategoryIC()->catID(), bank->catID());
    EXPECT_EQ(services.itemList()->model()->rowCount(), 1);
    // A section header never takes the selection away from a category.
    EXPECT_FALSE(outline->model()->flags(outline->model()->index(0, 0)) & Qt::ItemIsSelectable);
}

// Delete asks first; Cancel keeps everything, OK removes the rows and the records as one busy batch that waits
// for the dimming to lift, then refreshes the category's count. The detail panel's request takes the same road.
TEST_F(MainContentViewControllerTest, DeleteAsksThenRemovesAndRefreshesTheCount) {
    const std::shared_ptr<RecordingPresenter> presenter = recordAlerts();
    WindowManager& manager = WindowManager::sharedInstance();
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"), 1);
    const ItemICPtr first = makeItem(bank, QStringLiteral("Checking"), 1);
    const ItemICPtr second = makeItem(bank, QStringLiteral("Savings"), 2);
    const ItemICPtr third = makeItem(bank, QStringLiteral("Loans"), 3);
    show(bank);
    ASSERT_EQ(list_->model()->rowCount(), 3);
    auto& center = NotificationCenter::defaultCenter();
    QStringList countRefreshes;
    NotificationObserver changes = center.addObserver(Notifications::changeOnItem, [&](const Notification& note) {
        if (note.userInfo.size() == 1)
            countRefreshes += note.userInfo.value(QStringLiteral("catList")).toStringList();
    });
    const auto press = [&](int code) { manager.alertDidEnd(presenter->lastAlert.id, code); };

    // Nothing selected: no question asked.
    center.post(Notifications::deleteSelectedItems);
    EXPECT_TRUE(presenter->log.isEmpty());

    list_->selectItems({second});
    center.post(Notifications::deleteSelectedItems);
    EXPECT_EQ(presenter->lastAlert.title, QStringLiteral("Delete the card"));
    EXPECT_TRUE(presenter->lastAlert.message.contains(QStringLiteral("Savings")));
    EXPECT_EQ(presenter->lastAlert.buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")}));
    press(WindowManager::kSecondButtonReturn);
    EXPECT_EQ(list_->model()->rowCount(), 3);
    EXPECT_EQ(bank->itemCount(), 3);
    EXPECT_TRUE(countRefreshes.isEmpty());

    // OK while something else still dims the window: the batch is busy and waits for the mask to go.
    QSignalSpy busy(&manager, &WindowManager::busyChanged);
    manager.addDisableView();
    center.post(Notifications::deleteSelectedItems);
    press(WindowManager::kFirstButtonReturn);
    EXPECT_TRUE(manager.isAppInBatch());
    EXPECT_EQ(list_->model()->rowCount(), 3);
    manager.removeDisableView();
    EXPECT_FALSE(manager.isAppInBatch());
    ASSERT_EQ(busy.count(), 2);
    EXPECT_EQ(list_->model()->rowCount(), 2);
    EXPECT_EQ(list_->model()->rowOfItemId(second->itemID()), -1);
    EXPECT_TRUE(list_->selectedItems().isEmpty());
    EXPECT_EQ(bank->itemCount(), 2);
    EXPECT_EQ(countRefreshes, QStringList{bank->catID().value_or(QString())});

    // Several items: the plural question, and everything selected goes.
    list_->selectItems({first, third});
    list_->deleteSelectedItems();
    EXPECT_EQ(presenter->lastAlert.title, QStringLiteral("Delete the items"));
    EXPECT_TRUE(presenter->lastAlert.message.contains(QLatin1Char('2')));
    press(WindowManager::kFirstButtonReturn);
    EXPECT_EQ(list_->model()->rowCount(), 0);
    EXPECT_EQ(bank->itemCount(), 0);
    EXPECT_FALSE(manager.isAppInBatch());
    WindowManager::setSharedInstance(nullptr);
}

// A delete batch whose dimming never lifts gives up after its time-out: the busy flag goes down (a lock is no
// longer refused), nothing is deleted, the user is told, and a late lift starts nothing.
TEST_F(MainContentViewControllerTest, ADeleteWaitingForADimmingThatStaysGivesUpAndLowersTheBusyFlag) {
    auto clock = std::make_shared<ManualClock>();
    Clock::setShared(clock);
    const std::shared_ptr<RecordingPresenter> presenter = recordAlerts();
    WindowManager& manager = WindowManager::sharedInstance();
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"), 1);
    const ItemICPtr item = showOneSelectedItem(bank);
    manager.addDisableView();
    deleteConfirmed(*presenter);
    EXPECT_TRUE(manager.isAppInBatch());
    clock->advance(BatchMaskWait::kTimeoutMs - 1);
    EXPECT_TRUE(manager.isAppInBatch());
    clock->advance(1);
    EXPECT_FALSE(manager.isAppInBatch());
    EXPECT_TRUE(presenter->lastAlert.message.contains(QStringLiteral("could not start")))
        << presenter->log.join(',').toStdString();
    manager.removeDisableView();
    EXPECT_EQ(list_->model()->rowCount(), 1);
    EXPECT_EQ(bank->itemCount(), 1);
    EXPECT_FALSE(item->hasBeenDeleted());
}

// An item the store cannot remove stays, and the user is told instead of seeing it only reappear.
TEST_F(MainContentViewControllerTest, AFailedDeleteSaysSo) {
    const std::shared_ptr<RecordingPresenter> presenter = recordAlerts();
    WindowManager& manager = WindowManager::sharedInstance();
    const ItemICPtr item = showOneSelectedItem(makeCategory(QStringLiteral("Bank"), 1));
    // The record no longer names a category folder: its files cannot be found to be removed.
    ASSERT_TRUE(item->dbItem()->setValue(QStringLiteral("CAT_NAME"), QStringLiteral("not a category")));
    deleteConfirmed(*presenter);
    EXPECT_FALSE(manager.isAppInBatch());
    EXPECT_FALSE(item->hasBeenDeleted());
    EXPECT_TRUE(presenter->lastAlert.message.contains(QStringLiteral("could not be deleted")))
        << presenter->log.join(',').toStdString();
    WindowManager::setSharedInstance(nullptr);
}

// Leaving a category with its own passcode closes the preview of its items: nothing of it stays on screen once
// its door is shut again. A new selection closes the preview of the previous one.
TEST_F(MainContentViewControllerTest, LeavingAProtectedCategoryClosesItsPreview) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"), 1);
    const ItemICPtr checking = makeItem(bank, QStringLiteral("Checking"), 1);
    const ItemICPtr savings = makeItem(bank, QStringLiteral("Savings"), 2);
    const CatICPtr vault = makeProtectedCategory(QStringLiteral("Vault"), QStringLiteral("1234"));
    const ItemICPtr secret = makeItem(vault, QStringLiteral("Secret"), 1);
    ASSERT_TRUE(vault->authenticatePassword(QStringLiteral("1234")));
    show(vault);
    ASSERT_TRUE(vault->isUserLoggued());
    list_->selectItems({secret});
    list_->commands()->togglePreview();
    ASSERT_TRUE(list_->commands()->previewDialog() && list_->commands()->previewDialog()->isVisible());
    show(bank);
    EXPECT_FALSE(vault->isUserLoggued());
    EXPECT_FALSE(list_->commands()->previewDialog()->isVisible());

    list_->selectItems({checking});
    list_->commands()->togglePreview();
    ASSERT_TRUE(list_->commands()->previewDialog()->isVisible());
    list_->selectItems({savings});
    EXPECT_FALSE(list_->commands()->previewDialog()->isVisible());
}

} // namespace
