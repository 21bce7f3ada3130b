#include "BrowserFixture.h"

#include "browser/cards/CardViewPrototype.h"
#include "browser/cards/ThumbnailCardDelegate.h"
#include "browser/list/ItemListModel.h"
#include "browser/list/MainContentViewController.h"
#include "browser/outline/CategoryOutlineModel.h"
#include "browser/outline/RootContentController.h"
#include "platform/Motion.h"
#include "shell/RecordingPresenter.h"
#include "shell/logic/WindowManager.h"
#include "shell/toolkit/TextureView.h"
#include "store/passcodes/CategoryPasswordController.h"

#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>

namespace {

// The item list with animations off, shown, and an alert recorder in place of the window manager's windows.
class GridCardsTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        Motion::setEnabled(false);
        WindowManager::setSharedInstance(std::make_unique<WindowManager>());
        WindowManager::sharedInstance().setPresenter(presenter_);
        CategoryPasswordController::setCurrentCategoryProvider(
            [] { return CurrentCategoryManager::sharedInstance().currentCategoryIC(); });
        list_ = std::make_unique<MainContentViewController>();
        list_->resize(3 * ThumbnailCardDelegate::ColumnWidth + 40, 900);
        list_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list_.get()));
    }
    void TearDown() override {
        list_.reset();
        WindowManager::setSharedInstance(nullptr);
        Motion::setEnabled(true);
        BrowserFixture::TearDown();
    }
    void show(const CatICPtr& category) {
        makeCurrent(category);
        list_->setCategory(category);
        list_->gridView()->doItemsLayout();
        QCoreApplication::processEvents();
    }
    [[nodiscard]] QModelIndex cardOf(const ItemICPtr& item) const {
        return list_->model()->index(list_->model()->rowOfItemId(item->itemID()), ItemListModel::TitleColumn);
    }
    void hover(const QModelIndex& card) {
        QWidget* viewport = list_->gridView()->viewport();
        const QPointF at = list_->gridView()->visualRect(card).center();
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
    }
    [[nodiscard]] QPoint buttonCentre(const QModelIndex& card, bool favourite) const {
        auto* cards = static_cast<ThumbnailCardDelegate*>(list_->gridView()->itemDelegate());
        const QRect cell = list_->gridView()->visualRect(card);
        return (favourite ? cards->favoriteButtonRect(cell) : cards->actionButtonRect(cell)).center().toPoint();
    }

    std::shared_ptr<RecordingPresenter> presenter_ = std::make_shared<RecordingPresenter>();
    std::unique_ptr<MainContentViewController> list_;
};

// The favourite marker: always on a favourite, on hover for any other card, never in a category with its own
// passcode; the hovered card's star makes it a favourite.
TEST_F(GridCardsTest, FavouriteMarkerFollowsHoverAndProtection) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"), 1);
    const ItemICPtr plain = makeItem(bank, QStringLiteral("Plain"), 1);
    const ItemICPtr loved = makeItem(bank, QStringLiteral("Loved"), 2);
    ASSERT_TRUE(loved->setFavorite(true));
    ASSERT_TRUE(loved->commitChangesWithChangeNotification(false));
    show(bank);
    CardViewPrototype* cards = list_->cardPrototype();
    ASSERT_TRUE(cards);

    EXPECT_FALSE(cards->mustFavoriteButtonBeVisible(cardOf(plain)));
    EXPECT_TRUE(cards->mustFavoriteButtonBeVisible(cardOf(loved)));
    hover(cardOf(plain));
    EXPECT_TRUE(cards->isMouseOver(cardOf(plain)));
    EXPECT_TRUE(cards->mustFavoriteButtonBeVisible(cardOf(plain)));
    EXPECT_TRUE(cards->actionButtonVisible(cardOf(plain)));
    hover(cardOf(loved));
    EXPECT_FALSE(cards->isMouseOver(cardOf(plain)));
    EXPECT_FALSE(cards->mustFavoriteButtonBeVisible(cardOf(plain)));

    hover(cardOf(plain));
    QTest::mouseClick(list_->gridView()->viewport(), Qt::LeftButton, {}, buttonCentre(cardOf(plain), true));
    EXPECT_TRUE(plain->isFavorite());
    EXPECT_TRUE(cardOf(plain).data(ItemListModel::FavoriteRole).toBool()); // the star shown follows
    EXPECT_TRUE(list_->selectedItems().isEmpty());                         // the button is not a click on the card

    const CatICPtr vault = makeProtectedCategory(QStringLiteral("Vault"), QStringLiteral("1234"));
    const ItemICPtr secret = makeItem(vault, QStringLiteral("Secret"), 1);
    (void)vault->authenticatePassword(QStringLiteral("1234"));
    ASSERT_TRUE(vault->isUserLoggued());
    show(vault);
    ASSERT_EQ(list_->model()->rowCount(), 1);
    hover(cardOf(secret));
    EXPECT_TRUE(cards->isMouseOver(cardOf(secret)));
    EXPECT_FALSE(cards->mustFavoriteButtonBeVisible(cardOf(secret)));
}

// The action button selects its own card and offers "Delete", which asks before deleting that card; a right click
// on a card outside the selection makes it the selection.
TEST_F(GridCardsTest, ActionMenuAndRightClickActOnTheirCard) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"), 1);
    const ItemICPtr first = makeItem(bank, QStringLiteral("Checking"), 1);
    const ItemICPtr second = makeItem(bank, QStringLiteral("Savings"), 2);
    const ItemICPtr third = makeItem(bank, QStringLiteral("Loans"), 3);
    show(bank);
    CardViewPrototype* cards = list_->cardPrototype();
    list_->selectItems({first});

    QSignalSpy menus(cards, &CardViewPrototype::actionMenuRequested);
    hover(cardOf(second));
    QTest::mouseClick(list_->gridView()->viewport(), Qt::LeftButton, {}, buttonCentre(cardOf(second), false));
    ASSERT_EQ(menus.count(), 1);
    cards->actionMenu()->close();
    ASSERT_EQ(list_->selectedItems().size(), 1);
    EXPECT_EQ(list_->selectedItems().first()->itemID(), second->itemID());
    QAction* remove = cards->actionMenu()->findChild<QAction*>(QStringLiteral("deleteCard"));
    ASSERT_TRUE(remove);
    remove->trigger();
    EXPECT_EQ(presenter_->lastAlert.title, QStringLiteral("Delete the card"));
    EXPECT_TRUE(presenter_->lastAlert.message.contains(QStringLiteral("Savings")));
    WindowManager::sharedInstance().alertDidEnd(presenter_->lastAlert.id, WindowManager::kSecondButtonReturn);
    EXPECT_EQ(list_->model()->rowCount(), 3);

    // A right click keeps a selection it falls in, and replaces one it falls outside.
    list_->selectItems({first, second});
    const auto rightPress = [this](const ItemICPtr& item) {
        QTest::mousePress(list_->gridView()->viewport(), Qt::RightButton, {},
                          list_->gridView()->visualRect(cardOf(item)).center());
        QTest::mouseRelease(list_->gridView()->viewport(), Qt::RightButton, {},
                            list_->gridView()->visualRect(cardOf(item)).center());
    };
    rightPress(second);
    EXPECT_EQ(list_->selectedItems().size(), 2);
    rightPress(third);
    ASSERT_EQ(list_->selectedItems().size(), 1);
    EXPECT_EQ(list_->selectedItems().first()->itemID(), third->itemID());
}

// The grid shows as many columns as fit 220 points each, and one column below that.
TEST_F(GridCardsTest, ColumnsFollowTheWidth) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"), 1);
    for (int i = 0; i < 8; ++i) {
        makeItem(bank, QStringLiteral("Item %1").arg(i), i + 1);
    }
    show(bank);
    QListView* grid = list_->gridView();
    struct Case {
        int width;
        int columns;
    };
    for (const Case& c : {Case{150, 1}, Case{260, 1}, Case{480, 2}, Case{700, 3}, Case{1000, 4}}) {
        list_->resize(c.width, 700);
        QCoreApplication::processEvents();
        grid->doItemsLayout();
        const int top = grid->visualRect(list_->model()->index(0, 0)).top();
        int shown = 0;
        while (shown < list_->model()->rowCount() && grid->visualRect(list_->model()->index(shown, 0)).top() == top) {
            ++shown;
        }
        EXPECT_EQ(shown, c.columns) << c.width;
        EXPECT_GE(grid->gridSize().width(), ThumbnailCardDelegate::CardWidth) << c.width;
    }
}

// The detail pane opens below the items at the detail minimum, or over the whole split when that is shorter,
// and closes when the selection goes; with animations off both happen at once.
TEST_F(GridCardsTest, DetailPaneOpensClampedAndCloses) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"), 1);
    const ItemICPtr item = makeItem(bank, QStringLiteral("Checking"), 1);
    show(bank);
    new QWidget(list_->detailPane()); // what the detail panel would place there
    auto* split = list_->findChild<QSplitter*>(QStringLiteral("itemSplit"));
    ASSERT_TRUE(split);
    for (int height : {900, 600, 300}) {
        list_->resize(700, height);
        QCoreApplication::processEvents();
        list_->selectItems({item});
        ASSERT_FALSE(list_->detailPane()->isHidden()) << height;
        const int room = split->height() - split->handleWidth();
        const int detail = split->sizes().at(1);
        if (room >= MainContentViewController::DetailMinimumHeight + 150) {
            EXPECT_EQ(detail, MainContentViewController::DetailMinimumHeight) << height;
        } else { // a short split gives the pane what the items' minimum leaves
            EXPECT_LE(detail, room) << height;
            EXPECT_GE(detail, room - split->widget(0)->minimumSizeHint().height() - 1) << height;
        }
        list_->deselectAll();
        EXPECT_TRUE(list_->detailPane()->isHidden()) << height;
    }
}

// The outline takes the right arrow and does nothing with it: the selection stays and no section closes or opens.
TEST_F(GridCardsTest, OutlineRightArrowDoesNothing) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"), 1);
    makeCategory(QStringLiteral("Mail"), 2);
    makeCurrent(bank);
    RootContentController outline;
    outline.resize(250, 500);
    outline.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&outline));
    outline.refreshData();
    AdvancedOutlineView* view = outline.outlineView();
    EXPECT_EQ(view->advancedDelegate(), &outline);
    const QModelIndex before = view->currentIndex();
    ASSERT_TRUE(before.isValid());
    view->collapse(before.parent());
    view->expand(before.parent());
    QTest::keyClick(view, Qt::Key_Right);
    EXPECT_EQ(view->currentIndex(), before);
    EXPECT_EQ(outline.currentSelectedCategory()->catID(), bank->catID());
    for (int s = 0; s < outline.model()->rowCount(); ++s) {
        EXPECT_TRUE(view->isExpanded(outline.model()->index(s, 0)));
    }
}

} // namespace
