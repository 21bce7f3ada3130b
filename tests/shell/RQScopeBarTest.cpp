#include "ShellFixture.h"

#include "shell/toolkit/RQRecessedPopUpButtonCell.h"
#include "shell/toolkit/RQScopeBar.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <optional>

namespace {

struct Item {
    Item() = default;
    Item(const char* id, int width, bool action = true) : id(QString::fromLatin1(id)), width(width), action(action) {}
    QString id;
    int width = 0;
    bool action = true;
};

struct GroupSpec {
    GroupSpec(QList<Item> items, int mode = RQScopeBar::MultipleSelection, std::optional<bool> separator = {},
              QString label = {})
        : items(std::move(items)), mode(mode), separator(separator), label(std::move(label)) {}
    QList<Item> items;
    int mode;
    std::optional<bool> separator;
    QString label;
};

struct Told {
    bool selected;
    QString id;
    int group;
    bool operator==(const Told&) const = default;
};

// A data source read from a table; it records what the bar tells it.
class TableDelegate : public RQScopeBar::Delegate {
public:
    explicit TableDelegate(QList<GroupSpec> groups) : groups(std::move(groups)) {}

    int numberOfGroupsInScopeBar(RQScopeBar*) override { return static_cast<int>(groups.size()); }
    QStringList itemIdentifiersForGroup(RQScopeBar*, int group) override {
        QStringList ids;
        for (const Item& item : groups[group].items)
            ids.append(item.id);
        return ids;
    }
    QString labelForGroup(RQScopeBar*, int group) override { return groups[group].label; }
    int selectionModeForGroup(RQScopeBar*, int group) override { return groups[group].mode; }
    QString titleOfItem(RQScopeBar*, const QString& id, int) override { return QStringLiteral("Item ") + id; }
    QString tooltipOfItem(RQScopeBar*, const QString& id, int) override { return QStringLiteral("Tip ") + id; }
    std::optional<bool> showSeparatorBeforeGroup(RQScopeBar*, int group) override { return groups[group].separator; }
    QWidget* accessoryViewForScopeBar(RQScopeBar*) override { return accessory; }
    bool hasActionForItem(RQScopeBar*, const QString& id, int group) override { return find(id, group).action; }
    void selectedStateChanged(RQScopeBar* bar, bool selected, const QString& id, int group) override {
        told.append({selected, id, group});
        if (reloadWhenTold)
            bar->reloadData();
    }

    [[nodiscard]] Item find(const QString& id, int group) const {
        for (const Item& item : groups[group].items) {
            if (item.id == id)
                return item;
        }
        return {};
    }

    QList<GroupSpec> groups;
    QWidget* accessory = nullptr;
    QList<Told> told;
    bool reloadWhenTold = false;
};

// A bar whose buttons take the widths of the table, so that the fitting can be checked to the point.
class MeasuredScopeBar : public RQScopeBar {
public:
    explicit MeasuredScopeBar(const TableDelegate& table) : table_(table) {}

protected:
    QSize fittingSize(const QWidget* control) const override {
        if (const auto* label = qobject_cast<const QLabel*>(control))
            return {static_cast<int>(label->text().size()) * 10, 14};
        const QString id = control->objectName();
        for (int g = 0; g < table_.groups.size(); ++g) {
            const Item item = table_.find(id, g);
            if (!item.id.isEmpty())
                return {item.width, 20};
        }
        return RQScopeBar::fittingSize(control);
    }

private:
    const TableDelegate& table_;
};

class RQScopeBarTest : public ShellFixture {
protected:
    void load(QList<GroupSpec> groups, int width) {
        table_ = std::make_unique<TableDelegate>(std::move(groups));
        bar_ = std::make_unique<MeasuredScopeBar>(*table_);
        bar_->resize(width, RQScopeBar::kBarHeight);
        bar_->show();
        bar_->setDelegate(table_.get());
    }
    void setWidth(int width) {
        bar_->resize(width, bar_->height());
        QCoreApplication::processEvents();
    }
    [[nodiscard]] QToolButton* button(const QString& id, int group = 0) const {
        return qobject_cast<QToolButton*>(bar_->controlForItem(id, group));
    }
    [[nodiscard]] QAction* menuItem(const QString& id, int group = 0) const {
        return qobject_cast<QAction*>(bar_->controlForItem(id, group));
    }
    [[nodiscard]] int collapsedFrom() const {
        return bar_->firstCollapsedGroup() == RQScopeBar::kNotFound ? -1
                                                                    : static_cast<int>(bar_->firstCollapsedGroup());
    }

    // 40 + 50 + 60 with 6 between; 30 + 30 after a separator; 40 + 40 + 40 after a separator: 402 points as buttons.
    static QList<GroupSpec> threeGroups() {
        return {{{{"a", 40}, {"b", 50}, {"c", 60}}}, {{{"d", 30}, {"e", 30}}}, {{{"f", 40}, {"g", 40}, {"h", 40}}}};
    }

    std::unique_ptr<TableDelegate> table_;
    std::unique_ptr<MeasuredScopeBar> bar_;
};

// What a reload measures and where it puts the first content.
TEST_F(RQScopeBarTest, ReloadMeasuresGroupsAndPlacesContent) {
    const struct {
        const char* name;
        std::optional<bool> separatorBeforeFirst;
        QString label;
        int firstButtonX;
    } cases[] = {
        {"plain", std::nullopt, {}, 8},
        {"separator asked before the first group", true, {}, 15},
        {"label", std::nullopt, "Show", 8 + 40 + 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load({{{{"a", 40}, {"b", 50}, {"c", 60}}, RQScopeBar::MultipleSelection, c.separatorBeforeFirst, c.label},
              {{{"d", 30}}}},
             1000);
        EXPECT_EQ(bar_->totalButtonsWidthOfGroup(0), 162);
        EXPECT_EQ(bar_->widestButtonWidthOfGroup(0), 60);
        EXPECT_EQ(button("a")->x(), c.firstButtonX);
        EXPECT_EQ(button("b")->x(), c.firstButtonX + 46);
        // The second group gets a separator by default, 6 after the first group's end.
        ASSERT_EQ(bar_->separatorPositions().size(), 2);
        EXPECT_EQ(bar_->separatorPositions()[1], c.firstButtonX + 162 + 6);
        EXPECT_EQ(button("d", 1)->x(), c.firstButtonX + 162 + 6 + 7);
        EXPECT_EQ(collapsedFrom(), -1);
        EXPECT_EQ(button("a")->toolTip(), QStringLiteral("Tip a"));
    }
    // Collapsed (the pop-ups just fit), the multiple-selection group is one pop-up 25 wider than its widest button.
    setWidth(215);
    ASSERT_TRUE(bar_->popupButtonOfGroup(0));
    EXPECT_EQ(bar_->popupButtonOfGroup(0)->width(), 85);
    EXPECT_TRUE(qobject_cast<RQRecessedPopUpButtonCell*>(bar_->popupButtonOfGroup(0)));
}

// One bar resized through a sequence of widths: which groups are pop-ups and how wide each pop-up is (0: buttons).
TEST_F(RQScopeBarTest, FittingCollapsesAndExpandsGroupsAsTheWidthChanges) {
    const struct {
        int width;
        int collapsedFrom; // -1: none
        QList<int> popupWidths;
    } steps[] = {
        {402, -1, {0, 0, 0}},   // exactly fits
        {401, 2, {0, 0, 65}},   // one point too narrow: the last group collapses
        {380, 2, {0, 0, 65}},   // still fits with that pop-up
        {334, 1, {0, 55, 65}},  // the group before it goes too
        {369, 2, {0, 0, 65}},   // widening expands the first collapsed group first
        {401, 2, {0, 0, 65}},   // the last one needs its whole width back
        {402, -1, {0, 0, 0}},   // and gets it
        {200, 0, {69, 55, 60}}, // every group a pop-up, all shrunk by the same amount, never above their width
        {250, 0, {69, 55, 60}}, // widening without an expansion keeps the shrunk widths
        {100, 0, {60, 55, 60}}, // the floor of 60
    };
    load(threeGroups(), 402);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.width);
        setWidth(step.width);
        EXPECT_EQ(collapsedFrom(), step.collapsedFrom);
        for (int g = 0; g < 3; ++g) {
            QToolButton* popup = bar_->popupButtonOfGroup(g);
            EXPECT_EQ(bar_->isGroupCollapsed(g), step.popupWidths[g] > 0) << "group " << g;
            EXPECT_EQ(popup ? popup->width() : 0, step.popupWidths[g]) << "group " << g;
            if (popup) {
                EXPECT_TRUE(popup->isVisible());
            }
        }
        // Nothing overlaps: every group starts after the previous one's end plus spacing and separator.
        int previousEnd = 0;
        for (int g = 0; g < 3; ++g) {
            QList<QWidget*> controls;
            if (QToolButton* popup = bar_->popupButtonOfGroup(g))
                controls.append(popup);
            for (const QString id : {"a", "b", "c", "d", "e", "f", "g", "h"}) {
                if (QToolButton* b = button(id, g))
                    controls.append(b);
            }
            for (QWidget* control : controls) {
                EXPECT_GE(control->x(), previousEnd) << "group " << g;
                previousEnd = qMax(previousEnd, control->x() + control->width());
            }
        }
        if (step.collapsedFrom != 0) {
            EXPECT_LE(previousEnd, step.width - RQScopeBar::kMargin);
        }
    }

    // A change of height alone changes nothing.
    const QRect before = bar_->popupButtonOfGroup(0)->geometry();
    QToolButton* popup = bar_->popupButtonOfGroup(0);
    bar_->resize(100, 40);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar_->popupButtonOfGroup(0), popup);
    EXPECT_EQ(popup->geometry(), before);
    EXPECT_EQ(collapsedFrom(), 0);
}

// When collapsing the last group does not make room (its pop-up is wider than its one button), earlier groups
// collapse as well; an accessory view takes its width plus 6 from the room and stays 8 from the right end.
TEST_F(RQScopeBarTest, CollapsingGoesOnUntilTheContentFits) {
    load({{{{"a", 40}, {"b", 50}, {"c", 60}}}, {{{"d", 30}}}}, 221);
    EXPECT_EQ(collapsedFrom(), -1);
    setWidth(220);
    EXPECT_EQ(collapsedFrom(), 0);
    EXPECT_TRUE(bar_->isGroupCollapsed(0));
    EXPECT_TRUE(bar_->isGroupCollapsed(1));

    QWidget accessory;
    accessory.resize(50, 20);
    table_ = std::make_unique<TableDelegate>(QList<GroupSpec>{{{{"a", 40}, {"b", 50}, {"c", 60}}}});
    table_->accessory = &accessory;
    bar_ = std::make_unique<MeasuredScopeBar>(*table_);
    bar_->resize(234, RQScopeBar::kBarHeight);
    bar_->show();
    bar_->setDelegate(table_.get());
    EXPECT_EQ(collapsedFrom(), -1);
    EXPECT_EQ(accessory.parentWidget(), bar_.get());
    EXPECT_EQ(accessory.x(), 234 - 58);
    EXPECT_EQ(accessory.y(), 3);
    setWidth(233);
    EXPECT_EQ(collapsedFrom(), 0);
    EXPECT_EQ(accessory.x(), 233 - 58);
    // The bar gives the accessory view back when it goes.
    bar_.reset();
    EXPECT_EQ(accessory.parentWidget(), nullptr);
}

// A radio group keeps exactly one item selected; choosing the selected one again tells nobody.
TEST_F(RQScopeBarTest, RadioGroupKeepsOneSelectedItem) {
    load({{{{"a", 40}, {"b", 50}, {"c", 60}}, RQScopeBar::RadioSelection}}, 400);
    EXPECT_EQ(table_->told, (QList<Told>{{true, "a", 0}}));
    EXPECT_TRUE(button("a")->isChecked());

    const struct {
        const char* click;
        QList<Told> told;
        QString selected;
    } clicks[] = {
        {"b", {{true, "b", 0}}, "b"},
        {"b", {}, "b"},
        {"c", {{true, "c", 0}}, "c"},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.click);
        table_->told.clear();
        QTest::mouseClick(button(c.click), Qt::LeftButton);
        EXPECT_EQ(table_->told, c.told);
        EXPECT_EQ(bar_->selectedItems(), QList<QStringList>{QStringList{c.selected}});
        for (const QString id : {"a", "b", "c"})
            EXPECT_EQ(button(id)->isChecked(), id == c.selected) << id.toStdString();
    }
    // Ignored: unknown groups and null identifiers.
    table_->told.clear();
    bar_->setSelected(true, QStringLiteral("a"), 3);
    bar_->setSelected(true, QString(), 0);
    bar_->setSelected(true, QStringLiteral("a"), -1);
    EXPECT_TRUE(table_->told.isEmpty());
}

// A multiple group: every click tells its flag; the selection travels from buttons to menu items and back; the
// pop-up reads (None), the one title or (Multiple), pressed only while something is selected.
TEST_F(RQScopeBarTest, MultipleGroupSelectionSurvivesCollapseAndExpand) {
    load({{{{"a", 40}, {"b", 50}, {"c", 60, false}}}}, 400);
    EXPECT_TRUE(table_->told.isEmpty());
    QTest::mouseClick(button("a"), Qt::LeftButton);
    QTest::mouseClick(button("c"), Qt::LeftButton); // a plain label: nothing happens
    EXPECT_EQ(table_->told, (QList<Told>{{true, "a", 0}}));
    EXPECT_FALSE(button("c")->isChecked());

    setWidth(100);
    auto* popup = qobject_cast<RQRecessedPopUpButtonCell*>(bar_->popupButtonOfGroup(0));
    ASSERT_TRUE(popup);
    EXPECT_TRUE(menuItem("a")->isChecked());

    const struct {
        const char* choose;
        Told told;
        QString title;
        bool bordered;
    } choices[] = {
        {nullptr, {}, "Item a", true},
        {"b", {true, "b", 0}, "(Multiple)", true},
        {"a", {false, "a", 0}, "Item b", true},
        {"b", {false, "b", 0}, "(None)", false},
        {"c", {true, "c", 0}, "Item c", true}, // an item without action can be chosen from the menu
        {"b", {true, "b", 0}, "(Multiple)", true},
    };
    for (const auto& c : choices) {
        SCOPED_TRACE(c.title.toStdString());
        table_->told.clear();
        if (c.choose) {
            menuItem(c.choose)->trigger();
            EXPECT_EQ(table_->told, (QList<Told>{c.told}));
        }
        EXPECT_EQ(popup->text(), c.title);
        EXPECT_EQ(popup->isBordered(), c.bordered);
    }

    setWidth(400);
    EXPECT_EQ(collapsedFrom(), -1);
    EXPECT_FALSE(button("a")->isChecked());
    EXPECT_TRUE(button("b")->isChecked());
    EXPECT_TRUE(button("c")->isChecked());
    // Expanded again, the item without action is a label once more, and the tooltips are back.
    EXPECT_FALSE(button("c")->isEnabled());
    EXPECT_TRUE(button("a")->isEnabled());
    EXPECT_EQ(button("b")->toolTip(), QStringLiteral("Tip b"));
    EXPECT_EQ(bar_->selectedItems(), (QList<QStringList>{QStringList{"c", "b"}}));
}

// A delegate whose data changes with the click (the detail panel's actions do) reloads the bar from inside the
// click: the clicked button and the chosen menu item must outlive their own signal.
TEST_F(RQScopeBarTest, DelegateMayReloadInsideAClick) {
    load({{{{"a", 40}, {"b", 50}}}}, 400);
    table_->reloadWhenTold = true;
    QPointer<QToolButton> clicked = button("a");
    QTest::mouseClick(clicked, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(table_->told, (QList<Told>{{true, "a", 0}}));
    EXPECT_FALSE(clicked);
    ASSERT_TRUE(button("a"));
    EXPECT_TRUE(button("a")->isVisible());

    setWidth(100);
    ASSERT_TRUE(menuItem("b"));
    menuItem("b")->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(table_->told.last(), (Told{true, "b", 0}));
    EXPECT_TRUE(bar_->isGroupCollapsed(0));
}

// Odd data: no groups still shows the accessory view; an identifier listed twice gets one button; no delegate
// leaves the bar empty.
TEST_F(RQScopeBarTest, OddDataSources) {
    QWidget accessory;
    accessory.resize(40, 20);
    table_ = std::make_unique<TableDelegate>(QList<GroupSpec>{});
    table_->accessory = &accessory;
    bar_ = std::make_unique<MeasuredScopeBar>(*table_);
    bar_->resize(300, RQScopeBar::kBarHeight);
    bar_->show();
    bar_->setDelegate(table_.get());
    EXPECT_TRUE(accessory.isVisible());
    EXPECT_EQ(accessory.x(), 300 - 48);

    load({{{{"a", 40}, {"a", 40}, {"b", 50}}}}, 400);
    EXPECT_EQ(bar_->buttons().size(), 2);
    EXPECT_EQ(bar_->totalButtonsWidthOfGroup(0), 96);

    bar_->setDelegate(nullptr);
    EXPECT_TRUE(bar_->buttons().isEmpty());
    EXPECT_EQ(bar_->numberOfGroups(), 0);
}

} // namespace
