/*
 * Checks what the browser's detail pane shows for several selected items, and how a text in large
 * type is laid over the main split. The selection test drives the list controller from the fixture
 * and reads the result back from two controllers found inside the pane, of which one is hidden
 * while the other shows. The stack rule is also checked alone, as a static function from an item
 * count to slot contents. The large type test uses none of the list: it posts notifications and
 * looks at the split that reacts to them.
 */
#include "BrowserFixture.h"

#include "browser/BrowserServicesProvider.h"
#include "browser/detail/FullSizeCardView.h"
#include "browser/detail/MacItemDetailCollectionController.h"
#include "browser/detail/MultipleItemDetailController.h"
#include "browser/list/MainContentViewController.h"
#include "shell/main/MainSplitController.h"
#include "shell/toolkit/HUDViewController.h"
#include "shell/toolkit/TextureView.h"

#include "platform/Motion.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"

#include <QLabel>
#include <QSplitter>

namespace {

// Holds a category of seven items and an item list built over it. detail_ and multiple_ are
// borrowed from the widget tree under the detail pane, so they must not be used once TearDown has
// reset pane_.
class MultipleSelectionTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        Motion::setEnabled(false); // the detail pane opens and closes at once
        pane_.reset(services_.makeItemList(&window_));
        category_ = makeCategory(QStringLiteral("Bank"));
        for (int i = 0; i < 7; ++i) {
            // Titles count from 0 and match the index in items_, so "Account 4" is items_.at(4);
            // the last argument runs from 1 to 7.
            items_.append(makeItem(category_, QStringLiteral("Account %1").arg(i), i + 1));
            ASSERT_TRUE(items_.last());
        }
        makeCurrent(category_);
        list()->setCategory(category_);
        detail_ = list()->detailPane()->findChild<MacItemDetailCollectionController*>();
        multiple_ = list()->detailPane()->findChild<MultipleItemDetailController*>();
        ASSERT_TRUE(detail_ && multiple_);
    }
    // The pane goes while the model of the base fixture still stands. Motion is a static switch,
    // so it is turned on again for the tests that follow.
    void TearDown() override {
        pane_.reset();
        Motion::setEnabled(true);
        BrowserFixture::TearDown();
    }
    MainContentViewController* list() const { return services_.itemList(); }
    QList<ItemICPtr> firstItems(int count) const { return items_.mid(0, count); }

    BrowserServicesProvider services_;
    QWidget window_;
    std::unique_ptr<QWidget> pane_;
    CatICPtr category_;
    QList<ItemICPtr> items_;
    MacItemDetailCollectionController* detail_ = nullptr;
    MultipleItemDetailController* multiple_ = nullptr;
};

// Item i goes to slot i modulo 3: each slot keeps the last item with its remainder.
TEST(MultipleItemStackTest, SlotsKeepTheLastItemOfTheirRemainder) {
    using Slots = std::array<int, MultipleItemDetailController::kStackSize>;
    EXPECT_EQ(MultipleItemDetailController::slotItems(0), (Slots{-1, -1, -1}));
    // A slot that no item reaches holds -1.
    EXPECT_EQ(MultipleItemDetailController::slotItems(2), (Slots{0, 1, -1}));
    EXPECT_EQ(MultipleItemDetailController::slotItems(3), (Slots{0, 1, 2}));
    // Items 0, 1 and 2 fill the slots, then 3 replaces 0 and 4 replaces 1, which leaves 3, 4, 2.
    EXPECT_EQ(MultipleItemDetailController::slotItems(5), (Slots{3, 4, 2}));
    EXPECT_EQ(MultipleItemDetailController::slotItems(7), (Slots{6, 4, 5}));
}

// Several selected items take the detail's place: the count and a stack of the last three, the last selected on
// top; one item brings the detail of that item back; no selection closes the pane.
TEST_F(MultipleSelectionTest, SeveralItemsShowTheStackAndOneBringsTheDetailBack) {
    // Slot order is not stacking order. With seven items the slots hold 6, 4, 5, so the titles
    // come out as Account 4, 5, 6 only when the slots are read as 1, 2, 0.
    const auto stackTitles = [this] {
        QStringList titles;
        for (int slot : multiple_->visibleSlotsFromBottom())
            titles << multiple_->itemOfCard(slot)->title().value_or(QString());
        return titles;
    };
    struct Case {
        int count;
        QString line;
        QStringList fromBottom;
    };
    // The selection grows from 2 to 7 and then shrinks to 5 without being cleared in between, so
    // each case must also replace what the previous one left in the slots.
    const QList<Case> cases{
        {2, QStringLiteral("2 cards selected"), {QStringLiteral("Account 0"), QStringLiteral("Account 1")}},
        {7,
         QStringLiteral("7 cards selected"),
         {QStringLiteral("Account 4"), QStringLiteral("Account 5"), QStringLiteral("Account 6")}},
        {5,
         QStringLiteral("5 cards selected"),
         {QStringLiteral("Account 2"), QStringLiteral("Account 3"), QStringLiteral("Account 4")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        list()->selectItems(firstItems(c.count));
        ASSERT_EQ(list()->selectedItems().size(), c.count);
        EXPECT_FALSE(list()->detailPane()->isHidden());
        EXPECT_FALSE(multiple_->isHidden());
        EXPECT_TRUE(detail_->isHidden());
        // Hiding is not enough: the single detail must also let go of its item.
        EXPECT_EQ(detail_->itemIC(), nullptr);
        EXPECT_EQ(multiple_->titleLabel()->text(), c.line);
        EXPECT_EQ(stackTitles(), c.fromBottom);
    }

    // The stack only shows: its cards take no pointer and keep secrets masked.
    const QString password =
        ItemInterationController::mainCardPasswordFieldNameForXIBName(items_.first()->XIBName().value_or(QString()));
    for (int slot = 0; slot < MultipleItemDetailController::kStackSize; ++slot) {
        FullSizeCardView* card = multiple_->card(slot);
        EXPECT_TRUE(card->testAttribute(Qt::WA_TransparentForMouseEvents));
        // The lookup gives null for a card without such a field, and that card is then skipped.
        if (FieldViewController* field = card->fieldViewControllerForFieldName(password)) {
            ASSERT_TRUE(field->displayField());
            EXPECT_FALSE(field->lineEditor());
        }
    }

    list()->selectItems({items_.at(3)});
    EXPECT_TRUE(multiple_->isHidden());
    EXPECT_FALSE(detail_->isHidden());
    ASSERT_TRUE(detail_->itemIC());
    EXPECT_EQ(detail_->itemIC()->itemID(), items_.at(3)->itemID());

    list()->deselectAll();
    EXPECT_TRUE(list()->detailPane()->isHidden());
}

// A text asked for in large type shows over the split; a second request replaces the first at once, and the
// display can be closed.
TEST_F(MultipleSelectionTest, LargeTypeShowsOverTheSplitAndANewRequestReplacesIt) {
    MainSplitController split;
    split.resize(1000, 600);
    auto& center = NotificationCenter::defaultCenter();
    center.post(Notifications::displayInLargeString, {}, {{QStringLiteral("text"), QStringLiteral("S3cret!pass")}});
    // QPointer turns null when its widget is destroyed, so it can still be asked about after the
    // second request.
    QPointer<HUDViewController> first = split.hudViewController();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->shownText(), QStringLiteral("S3cret!pass"));
    EXPECT_EQ(first->geometry(), split.splitView()->geometry());

    center.post(Notifications::displayInLargeString, {}, {{QStringLiteral("text"), QStringLiteral("4711")}});
    ASSERT_TRUE(split.hudViewController());
    // If the first display is already destroyed, data() is null and differs from the new one,
    // which was just asserted to exist.
    EXPECT_NE(split.hudViewController(), first.data());
    EXPECT_EQ(split.hudViewController()->shownText(), QStringLiteral("4711"));
    // Both outcomes count as replaced: already destroyed, or hidden and still waiting for
    // deletion.
    EXPECT_TRUE(!first || first->isHidden());

    split.closeHUD();
    EXPECT_EQ(split.hudViewController(), nullptr);
}

} // namespace
