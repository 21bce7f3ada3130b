/*
 * Presses real Tab and Shift+Tab keys and reads back which widget holds the focus. The first half
 * fills a plain window with named line edits, reports some of them to a KeyboardManagerItem as the
 * ends of cards, and checks the moves listed in a table. The second half leaves the reporting to
 * the detail panel and compares the focus with the ends its cards name. Both halves wait for an
 * active window, because Qt gives a widget the keyboard focus only there.
 */
#include "DetailFixture.h"

#include "browser/detail/FullSizeCardView.h"
#include "browser/detail/KeyboardManagerItem.h"
#include "browser/detail/MacItemDetailCollectionController.h"
#include "browser/detail/SubItemViewPrototype.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

namespace {

// A window with the title, a control of the window that is not part of the chain, a main card of three fields and
// the note card's fields 90 to 99, created in that order (the window's own tab order).
class TabWindow {
public:
    TabWindow() {
        auto* column = new QVBoxLayout(&window);
        for (const char* name : {"title", "other", "m1", "m2", "m3", "n90", "n91", "c92", "c93", "c94", "c95", "w96",
                                 "w97", "w98", "w99"}) {
            auto* field = new QLineEdit(&window);
            field->setObjectName(QString::fromLatin1(name));
            column->addWidget(field);
        }
        window.show();
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
    }

    // The name has to be one from the constructor's list: findChild returns null for another one,
    // and focusAfter uses its start widget unchecked.
    QWidget* operator[](const char* name) { return window.findChild<QLineEdit*>(QString::fromLatin1(name)); }

    void reportMainCard(KeyboardManagerItem& keys) {
        keys.setFirstMainCardResponder((*this)["m1"]);
        keys.setLastMainCardResponder((*this)["m3"]);
    }
    // n90 is left out on purpose of the ends reported here: it follows m3 in the window's own
    // order, so a Tab from m3 that lands on n91 can only come from a link.
    void reportNoteCard(KeyboardManagerItem& keys) {
        keys.setFirstNoteCardResponder((*this)["n91"]);
        keys.setFirstContactCardResponder((*this)["c92"]);
        keys.setLastContactCardResponder((*this)["c95"]);
        keys.setFirstWebCardResponder((*this)["w96"]);
        keys.setLastWebCardResponder((*this)["w99"]);
    }

    QWidget window;
};

// Returns the object name of the widget focused after the key, or an empty string if none is.
// keyClick delivers the event before it returns, so the focus can be read right away. Backtab is
// sent with Shift held, as a keyboard does.
QString focusAfter(QWidget* start, Qt::Key key) {
    start->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(QApplication::focusWidget(), key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QString();
}

// Where Tab (or Shift+Tab) leads from each field, for the ends known and the mode.
TEST(KeyboardManagerItemTest, TabKeyFollowsTheLinksBetweenCards) {
    using Setup = std::function<void(KeyboardManagerItem&, TabWindow&)>;
    const Setup mainOnly = [](KeyboardManagerItem& keys, TabWindow& w) {
        keys.setTitleResponder(w["title"]);
        w.reportMainCard(keys);
    };
    const Setup both = [](KeyboardManagerItem& keys, TabWindow& w) {
        keys.setTitleResponder(w["title"]);
        w.reportMainCard(keys);
        w.reportNoteCard(keys);
    };
    // Same ends as in "both", with the title last: a link has to appear once its two ends are
    // known, whichever came first.
    const Setup noteFirst = [](KeyboardManagerItem& keys, TabWindow& w) {
        w.reportNoteCard(keys);
        w.reportMainCard(keys);
        keys.setTitleResponder(w["title"]);
    };
    // The mode is set before any end is reported. The title then falls back to the window's own
    // order, where "other" comes next.
    const Setup cycling = [both](KeyboardManagerItem& keys, TabWindow& w) {
        keys.setCyclingMode(true);
        both(keys, w);
    };
    // Clearing the end must not hand the title back to the window's order: Tab stays on "title"
    // instead of going to "other".
    const Setup mainGone = [both](KeyboardManagerItem& keys, TabWindow& w) {
        both(keys, w);
        keys.setFirstMainCardResponder(nullptr);
    };
    const struct {
        const char* name;
        Setup setup;
        QList<std::tuple<const char*, Qt::Key, const char*>> moves; // from, key, to
    } cases[] = {
        {"main card only: the chain stops after its last field",
         mainOnly,
         {{"title", Qt::Key_Tab, "m1"},
          {"m1", Qt::Key_Tab, "m2"},
          {"m3", Qt::Key_Tab, "m3"},
          {"m1", Qt::Key_Backtab, "title"}}},
        {"both cards: main leads into the note, the contact and web tabs loop",
         both,
         {{"title", Qt::Key_Tab, "m1"},
          {"m3", Qt::Key_Tab, "n91"},
          {"n91", Qt::Key_Backtab, "m3"},
          {"c94", Qt::Key_Tab, "c95"},
          {"c95", Qt::Key_Tab, "c92"},
          {"c92", Qt::Key_Backtab, "c95"},
          {"w99", Qt::Key_Tab, "w96"},
          {"w97", Qt::Key_Tab, "w98"}}},
        {"ends reported in another order", noteFirst, {{"title", Qt::Key_Tab, "m1"}, {"m3", Qt::Key_Tab, "n91"}}},
        {"cycling: the main card loops and the title is not linked",
         cycling,
         {{"m3", Qt::Key_Tab, "m1"}, {"title", Qt::Key_Tab, "other"}, {"c95", Qt::Key_Tab, "c92"}}},
        {"an end that went away stops the chain at its source", mainGone, {{"title", Qt::Key_Tab, "title"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own window and manager, so no link survives into the next one. The
        // manager is declared second and is therefore destroyed before the fields it was given.
        TabWindow w;
        KeyboardManagerItem keys;
        c.setup(keys, w);
        for (const auto& [from, key, to] : c.moves) {
            SCOPED_TRACE(from);
            EXPECT_EQ(focusAfter(w[from], key), QString::fromLatin1(to));
        }
    }
}

class DetailPanelTabTest : public DetailFixture {};

// The detail panel reports its cards' ends: from the title in edit mode Tab runs into the main card, and its last
// field leads into the note card; the links follow the faces when they are drawn anew.
TEST_F(DetailPanelTabTest, TitleLeadsIntoTheCards) {
    MacItemDetailCollectionController panel(nullptr, activity_);
    panel.resize(460, 700);
    panel.setItemIC(item_);
    panel.show();
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    // The second round enters edit mode again after it was left. The card pointers are fetched
    // inside the loop, after the mode change, because the faces may have been drawn anew.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(panel.setIsInEditMode(true));
        FullSizeCardView* mainCard = panel.faceItems().first()->cardView();
        FullSizeCardView* noteCard = panel.faceItems().last()->cardView();
        ASSERT_TRUE(mainCard->firstNextResponder());
        EXPECT_EQ(panel.keyboardManager()->titleResponder(), panel.titleInEditMode());

        panel.titleInEditMode()->setFocus();
        QTest::keyClick(panel.titleInEditMode(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), mainCard->firstNextResponder());

        QWidget* last = mainCard->lastNextResponder();
        last->setFocus();
        QTest::keyClick(last, Qt::Key_Tab);
        QWidget* note = noteCard->responderForFieldTag(91);
        // Without a field tagged 91 the chain ends and Tab stays on the last main field. If the
        // field exists but is hidden, the round makes no claim about the focus.
        if (!note) {
            EXPECT_EQ(QApplication::focusWidget(), last);
        } else if (note->isVisible()) {
            EXPECT_EQ(QApplication::focusWidget(), note);
        }
        ASSERT_TRUE(panel.setIsInEditMode(false));
    }
}

} // namespace
