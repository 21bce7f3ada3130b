#include "browser/cards/CardViewPrototype.h"
#include "browser/cards/MacCardView.h"
#include "browser/cards/ThumbnailCardDelegate.h"
#include "browser/cards/ThumbnailCardView.h"

#include "platform/Motion.h"

#include <QListView>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The card's decoration scales with its width: inset 8 and radius 20 at 540, half at 270; a style without rule is
// kept and changes nothing until a known style comes; the ring of a selected card follows the same scale.
TEST(CardViewTest, DecorationScalesWithTheWidth) {
    struct Case {
        int width;
        int style;
        double inset;
        double radius;
        double ringWidth;
        double ringRadius;
    };
    for (const Case& c :
         {Case{540, 1, 8, 20, 8, 20}, Case{270, 1, 4, 10, 4, 10}, Case{270, 0, 4, 0, 4, 0}, Case{540, 2, 8, 0, 8, 0}}) {
        ThumbnailCardView card;
        card.resize(c.width, c.width * 340 / 540);
        card.setCardStyle(c.style);
        EXPECT_DOUBLE_EQ(card.imagePlaceHolderFrame().left(), c.inset) << c.width;
        EXPECT_DOUBLE_EQ(card.imagePlaceHolderFrame().width(), c.width - 2 * c.inset) << c.width;
        EXPECT_DOUBLE_EQ(card.placeHolderCornerRadius(), c.radius) << c.width << " style " << c.style;
        const ThumbnailCardView::Ring ring = card.focusRing();
        EXPECT_DOUBLE_EQ(ring.width, c.ringWidth);
        EXPECT_DOUBLE_EQ(ring.radius, c.ringRadius);
        EXPECT_DOUBLE_EQ(ring.rect.left(), c.inset - c.ringWidth / 2);
    }

    MacCardView card;
    card.resize(540, 340);
    card.setCardStyle(1);
    card.setCardStyle(7);
    EXPECT_EQ(card.style(), 7);
    EXPECT_DOUBLE_EQ(card.placeHolderCornerRadius(), 20); // the rounding already applied stays
    card.resize(270, 170);                                // a layout pass keeps the unknown style's decoration
    EXPECT_DOUBLE_EQ(card.placeHolderCornerRadius(), 20);
    EXPECT_DOUBLE_EQ(card.imagePlaceHolderFrame().left(), 4);
    card.setCardStyle(1);
    EXPECT_DOUBLE_EQ(card.placeHolderCornerRadius(), 10);
    card.resize(540, 340);
    EXPECT_DOUBLE_EQ(card.placeHolderCornerRadius(), 20);

    // Missing pictures empty their layer without failing.
    card.setBackgroundImage(QImage());
    card.setBackgroundImageWithShadow(QImage());
    EXPECT_TRUE(card.backgroundImage().isNull());
    EXPECT_FALSE(card.grab().isNull());
}

// One spinner at most, centred, and still centred after a resize; none once switched off.
TEST(CardViewTest, SpinnerWhileThePictureIsMade) {
    MacCardView card;
    card.resize(200, 126);
    card.setActivity(true);
    card.setActivity(true);
    EXPECT_EQ(card.findChildren<QWidget*>(QStringLiteral("cardActivity")).size(), 1);
    ASSERT_TRUE(card.indicatorActivity());
    EXPECT_EQ(card.indicatorActivity()->geometry().center(), QRect(0, 0, 200, 126).center());
    card.resize(300, 190);
    EXPECT_EQ(card.indicatorActivity()->geometry(), QRect((300 - 17) / 2, (190 - 17) / 2, 17, 17));
    card.setActivity(false);
    EXPECT_EQ(card.indicatorActivity(), nullptr);
    EXPECT_TRUE(card.findChildren<QWidget*>(QStringLiteral("cardActivity")).isEmpty());
}

// Records what a grid's cards report.
class RecordingCards : public CardViewPrototypeDelegate {
public:
    QStringList calls;
    double marginWidth = 15;
    bool allowButtons = false;

    double cardViewPrototypeMarginWidth(CardViewPrototype*) override { return marginWidth; }
    double cardViewPrototypeMarginHeight(CardViewPrototype*) override { return 7; }
    bool shouldAllowActionButtons(CardViewPrototype*) override { return allowButtons; }
    void cardViewPrototypeDoubleClick(CardViewPrototype*, const QModelIndex& card) override {
        calls << QStringLiteral("double %1").arg(card.row());
    }
    void cardViewPrototypeSimpleClick(CardViewPrototype*, const QModelIndex& card) override {
        calls << QStringLiteral("click %1").arg(card.row());
    }
    void cardViewPrototypeRightClick(CardViewPrototype*, const QModelIndex& card) override {
        calls << QStringLiteral("right %1").arg(card.row());
    }
    void cardViewPrototypeShouldDelete(CardViewPrototype*, const QModelIndex& card) override {
        calls << QStringLiteral("delete %1").arg(card.row());
    }
};

// Cells are sized from the delegate's margins; the grid's own selection comes before the click is reported; a
// double click is a click then a double click; a right click is reported before the grid handles it; without
// leave to show buttons, hovering shows none.
TEST(CardViewTest, CellsRelayTheMouse) {
    Motion::setEnabled(false);
    QStandardItemModel model;
    for (const char* title : {"First", "Second", "Third"}) {
        model.appendRow(new QStandardItem(QString::fromLatin1(title)));
    }
    QListView grid;
    grid.setViewMode(QListView::IconMode);
    grid.setModel(&model);
    grid.setMovement(QListView::Static);
    grid.setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid.setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* cards = new ThumbnailCardDelegate(&grid);
    grid.setItemDelegate(cards);
    RecordingCards delegate;
    CardViewPrototype prototype(&grid, cards, &delegate);
    EXPECT_EQ(prototype.cellSize(), QSize(230, 126 + 14 + 22));
    EXPECT_EQ(grid.gridSize(), prototype.cellSize());
    grid.resize(800, 400);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));

    const QPoint second = grid.visualRect(model.index(1, 0)).center();
    QStringList selectedWhenClicked;
    QObject::connect(grid.selectionModel(), &QItemSelectionModel::selectionChanged,
                     [&] { selectedWhenClicked << QString::number(grid.selectionModel()->selectedIndexes().size()); });
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(delegate.calls, QStringList{QStringLiteral("click 1")});
    EXPECT_EQ(selectedWhenClicked, QStringList{QStringLiteral("1")});
    delegate.calls.clear();
    // As the window system delivers a double click: press, release, second press as a double click, release.
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, second);
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, second);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, second);
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(delegate.calls, (QStringList{QStringLiteral("click 1"), QStringLiteral("double 1")}));
    delegate.calls.clear();
    QTest::mousePress(grid.viewport(), Qt::RightButton, {}, grid.visualRect(model.index(2, 0)).center());
    QTest::mouseRelease(grid.viewport(), Qt::RightButton, {}, grid.visualRect(model.index(2, 0)).center());
    EXPECT_EQ(delegate.calls, QStringList{QStringLiteral("right 2")});

    QMouseEvent move(QEvent::MouseMove, QPointF(second), grid.viewport()->mapToGlobal(QPointF(second)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grid.viewport(), &move);
    EXPECT_EQ(prototype.cardViewBox()->insideIndex(), model.index(1, 0));
    EXPECT_FALSE(prototype.isMouseOver(model.index(1, 0)));
    EXPECT_FALSE(prototype.actionButtonVisible(model.index(1, 0)));

    // New margins resize every cell.
    delegate.marginWidth = 5;
    prototype.refreshMargins();
    EXPECT_EQ(grid.gridSize(), QSize(210, 162));
    Motion::setEnabled(true);
}

} // namespace
