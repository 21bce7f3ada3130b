/*
 * Checks the window manager's rules for alerts, sheets, wizards, windows and popovers without real
 * widgets. A recording presenter logs what it is asked to show or take away, and the tests play
 * the person by reporting button codes back through endAlert(). Two logs are compared: the
 * presenter's for what appeared and in which order, and ran for the actions that followed. The
 * mask is shared by counted owners, so the tests also check that the count returns to zero once
 * everything has ended.
 */
#include "FakeStage.h"
#include "ShellFixture.h"

#include "common/TestSupport.h"

#include <QCoreApplication>

namespace {

// The members are public because the scenario lambdas reach them through a WindowManagerTest
// reference. Those lambdas belong to a class derived from this one, where protected members cannot
// be used through a reference to the base.
class WindowManagerTest : public ShellFixture {
public:
    using ShellFixture::manager;
    using ShellFixture::presenter_;

    // An alert button that writes its name into the test's log when pressed.
    AlertButton button(const QString& name) {
        // The name is captured by value, since the action runs long after the caller's string may
        // be gone.
        return AlertButton{name, [this, name] { ran << name; }};
    }
    // A wizard of one stage whose completion notes its result and dismisses it, as every caller does.
    JWSetupWindow* wizard(const QString& name) {
        auto* stage = new FakeStage(name + QStringLiteral("Stage"), nullptr);
        // A refused wizard runs this completion too, while another wizard is on screen. Its
        // dismissWorkflow() must then leave the running one alone, which the wizard scenario
        // checks.
        std::unique_ptr<JWSetupWindow> made = JWSetupWindow::create({stage}, [this, name](bool ok) {
            ran << QStringLiteral("%1:%2").arg(name, ok ? QStringLiteral("YES") : QStringLiteral("NO"));
            manager().dismissWorkflow();
        });
        made->setObjectName(name);
        // Ownership leaves the unique_ptr here; callers pass the raw pointer straight to
        // startWorkFlow().
        return made.release();
    }
    // Plain objects are enough to stand for sheets, windows and popovers, because the presenter
    // logs them by name. They belong to owner_ and live until the fixture ends.
    QObject* object(const QString& name) {
        auto* made = new QObject(&owner_);
        made->setObjectName(name);
        return made;
    }
    // Ends the alert shown last, by its id. When one alert has replaced another, this answers the
    // newer one.
    void endAlert(int code) { manager().alertDidEnd(presenter_->lastAlert.id, code); }

    QStringList ran;
    QObject owner_;
};

// Codes count from 1000 in the order shown: with three buttons 1000 is ok, 1001 other and 1002
// cancel. With two buttons 1001 is already cancel. A code that fits no button, such as 0 or 7,
// falls back to cancel, and an alert with cancel alone runs it for 1000 as well.
TEST_F(WindowManagerTest, AlertButtonsComeInOrderAndCodesPickThem) {
    const struct {
        int buttons;
        int code;
        QString expected;
    } cases[] = {
        {3, 1000, QStringLiteral("ok")},     {3, 1001, QStringLiteral("other")},  {3, 1002, QStringLiteral("cancel")},
        {3, 0, QStringLiteral("cancel")},    {2, 1001, QStringLiteral("cancel")}, {1, 1001, QStringLiteral("cancel")},
        {1, 1000, QStringLiteral("cancel")}, {1, 7, QStringLiteral("cancel")},
    };
    for (const auto& c : cases) {
        ran.clear();
        presenter_->log.clear();
        if (c.buttons == 3)
            manager().displayInformation(QStringLiteral("T"), QStringLiteral("M"), button(QStringLiteral("ok")),
                                         button(QStringLiteral("cancel")), button(QStringLiteral("other")), 0);
        else if (c.buttons == 2)
            manager().displayInformation(QStringLiteral("T"), QStringLiteral("M"), button(QStringLiteral("ok")),
                                         button(QStringLiteral("cancel")), 0);
        else
            manager().displayInformation(QStringLiteral("T"), QStringLiteral("M"), std::nullopt,
                                         button(QStringLiteral("cancel")), 0);
        // The third button is passed last but shown in the middle, so cancel stays at the end.
        const QStringList order = c.buttons == 3   ? QStringList{"ok", "other", "cancel"}
                                  : c.buttons == 2 ? QStringList{"ok", "cancel"}
                                                   : QStringList{"cancel"};
        EXPECT_EQ(presenter_->lastAlert.buttons, order);
        endAlert(c.code);
        EXPECT_EQ(ran, QStringList{c.expected}) << c.buttons << " buttons, code " << c.code;
        EXPECT_FALSE(manager().hasAlert());
        EXPECT_EQ(manager().maskOwnerCount(), 0);
    }
}

// With two buttons the flag moves Return to cancel at index 1. With three it is ignored and Return
// stays on index 0.
TEST_F(WindowManagerTest, FocusOnCancelMovesReturnOnlyWithTwoButtons) {
    manager().displayInformation(QStringLiteral("T"), QStringLiteral("M"), button(QStringLiteral("ok")),
                                 button(QStringLiteral("cancel")), 0, nullptr, true);
    EXPECT_EQ(presenter_->lastAlert.returnButtonIndex, 1);
    manager().displayInformation(QStringLiteral("T"), QStringLiteral("M"), button(QStringLiteral("ok")),
                                 button(QStringLiteral("cancel")), button(QStringLiteral("other")), 0, nullptr, true);
    EXPECT_EQ(presenter_->lastAlert.returnButtonIndex, 0);
}

// Each row gives its steps, then the presenter's expected log, then the expected actions. In the
// logs, the brackets hold an alert's buttons as shown, and the number after closeSheet is the
// result: 1 for closeSheet(), 0 for a cancel.
TEST_F(WindowManagerTest, Scenarios) {
    const struct {
        const char* name;
        std::function<void(WindowManagerTest&)> steps;
        QStringList presented;
        QStringList actions;
    } scenarios[] = {
        {"alert over alert: the first ends through its cancel before the second shows",
         [](WindowManagerTest& t) {
             t.manager().displayInformation("A", "", t.button("okA"), t.button("cancelA"), 0);
             // Asking for B ends A first, so cancelA runs and A's mask goes before B brings its
             // own. The code 1000 then reaches B and runs okB.
             t.manager().displayInformation("B", "", t.button("okB"), t.button("cancelB"), 0);
             t.endAlert(1000);
         },
         {"mask+", "alert:A[okA|cancelA]", "dismissAlert", "mask-", "mask+", "alert:B[okB|cancelB]", "mask-"},
         {"cancelA", "okB"}},
        {"a programmatic close of a three-button alert runs cancel, never other",
         [](WindowManagerTest& t) {
             t.manager().displayInformation("Remove", "", t.button("ok"), t.button("cancel"), t.button("remove"), 0);
             // Cancel is last of the three here, so a close that reported the second button would
             // run remove.
             t.manager().closeAlert();
         },
         {"mask+", "alert:Remove[ok|remove|cancel]", "dismissAlert", "mask-"},
         {"cancel"}},
        {"a sheet asked during an alert: the alert is cancelled and the warning takes its place",
         [](WindowManagerTest& t) {
             t.manager().displayInformation("A", "", t.button("ok"), t.button("cancel"), 0);
             EXPECT_FALSE(t.manager().displaySheet(t.object("editor")));
             // This ends the warning, not alert A, which was cancelled when the sheet was asked
             // for. That is why cancel is the only action in the list.
             t.endAlert(1000);
         },
         {"mask+", "alert:A[ok|cancel]", "dismissAlert", "mask-", "mask+", "alert:Warning[OK]", "mask-"},
         {"cancel"}},
        {"busy: a sheet is refused silently and leaves no mask",
         [](WindowManagerTest& t) {
             // The flag is not reset, because the loop below gives each scenario a new manager.
             t.manager().setIsAppInBatch(true);
             EXPECT_FALSE(t.manager().displaySheet(t.object("editor")));
             EXPECT_FALSE(t.manager().isMasked());
         },
         {},
         {}},
        {"a sheet over a sheet is refused without a second mask",
         [](WindowManagerTest& t) {
             EXPECT_TRUE(t.manager().displaySheet(t.object("first")));
             // The refusal shows a warning on the first sheet. The mask is already up, so the log
             // has no second "mask+".
             EXPECT_FALSE(t.manager().displaySheet(t.object("second")));
             t.endAlert(1000); // the warning, shown on the first sheet
             t.manager().closeSheet();
         },
         {"mask+", "sheet:first", "alert:Warning[OK]", "closeSheet:first=1", "mask-"},
         {}},
        {"an alert over a sheet keeps the sheet's mask until the sheet ends",
         [](WindowManagerTest& t) {
             EXPECT_TRUE(t.manager().displaySheet(t.object("editor")));
             t.manager().displayWarningWithTitle("Careful", "");
             // The alert has to hang on the sheet, which is the front window here, and not on the
             // main window behind it.
             EXPECT_EQ(t.presenter_->lastAlertWindow, t.manager().sheet());
             t.endAlert(1000);
             EXPECT_TRUE(t.manager().isMasked());
             t.manager().closeSheetWithCancelCode();
         },
         {"mask+", "sheet:editor", "alert:Careful[OK]", "closeSheet:editor=0", "mask-"},
         {}},
        {"a sheet closed by the user gives its share of the mask back",
         [](WindowManagerTest& t) {
             QObject* sheet = t.object("editor");
             EXPECT_TRUE(t.manager().displaySheet(sheet));
             // The sheet is already closing by itself, so the manager only lets go of it: the log
             // has "mask-" but no closeSheet.
             t.manager().windowWillClose(sheet);
             EXPECT_EQ(t.manager().sheet(), nullptr);
         },
         {"mask+", "sheet:editor", "mask-"},
         {}},
        {"closeAll closes window, alert, popover, wizard and sheet in that order, each through its cancel path",
         [](WindowManagerTest& t) {
             QObject* prefs = t.object("prefs");
             t.manager().displayIndependentWindow(prefs);
             // The sheet is attached to prefs and not to the main window, so no mask appears in
             // the log. It also ends together with its window: closeSheet comes just before
             // closeWindow, ahead of the popover.
             EXPECT_TRUE(t.manager().displaySheet(t.object("editor"), prefs));
             t.manager().showPopoverWithController(t.object("picker"), nullptr, false);
             t.manager().closeAll();
         },
         {"window:prefs", "sheet:editor", "popover:picker", "closeSheet:editor=0", "closeWindow:prefs", "closePopover"},
         {}},
        {"a wizard asked while one runs is refused and its completion says NO; the first runs on",
         [](WindowManagerTest& t) {
             EXPECT_TRUE(t.manager().startWorkFlow(t.wizard("first")));
             // The second wizard's completion runs with NO during this call, so "second:NO" is
             // logged before the first one ends.
             EXPECT_FALSE(t.manager().startWorkFlow(t.wizard("second")));
             EXPECT_EQ(t.manager().workFlowWindow()->objectName(), QStringLiteral("first"));
             t.endAlert(1000);
             t.manager().endWorkFlow();
         },
         {"mask+", "wizard:first", "alert:Warning[OK]", "dismissWizard:first", "mask-"},
         {"second:NO", "first:NO"}},
        {"alerts about the root document are not shown, but their cancel runs",
         [](WindowManagerTest& t) {
             // The message text decides this. The cancel action runs within the call, so a caller
             // waiting for an answer still gets one.
             t.manager().displayInformation("T", "RootUserDocument missing", t.button("ok"), t.button("cancel"), 0);
             EXPECT_FALSE(t.manager().hasAlert());
         },
         {},
         {"cancel"}},
        {"a second independent window is refused; the first comes to the front",
         [](WindowManagerTest& t) {
             t.manager().displayIndependentWindow(t.object("prefs"));
             // The call returns nothing, so the refusal shows only in the log, as "raise:prefs"
             // with no second window.
             t.manager().displayIndependentWindow(t.object("other"));
             EXPECT_EQ(t.manager().independentWindow()->objectName(), QStringLiteral("prefs"));
         },
         {"window:prefs", "raise:prefs"},
         {}},
        {"explicit mask owners count: the mask goes with the last",
         [](WindowManagerTest& t) {
             // The owners go from 1 to 2 with the sheet, back to 1 when it closes and to 0 with
             // the first removal. The extra removal must not take the count below zero, or the
             // next owner would bring no mask.
             t.manager().addDisableView();
             EXPECT_TRUE(t.manager().displaySheet(t.object("waiting")));
             t.manager().closeSheet();
             EXPECT_TRUE(t.manager().isMasked());
             t.manager().removeDisableView();
             t.manager().removeDisableView(); // one too many: ignored
         },
         {"mask+", "sheet:waiting", "closeSheet:waiting=1", "mask-"},
         {}},
    };
    for (const auto& s : scenarios) {
        // Dropping the shared manager keeps state such as the busy flag out of the next scenario.
        // The new one knows neither presenter nor main window, so both are set again before the
        // steps run.
        WindowManager::setSharedInstance(nullptr);
        manager().setPresenter(presenter_);
        manager().setMainWindow(&mainWindow_, &mainWindow_);
        presenter_->log.clear();
        ran.clear();
        s.steps(*this);
        // processEvents() or a plain send would not be sure to carry out deleteLater() outside an
        // event loop, so the deferred deletions are asked for by type.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(presenter_->log, s.presented) << s.name;
        EXPECT_EQ(ran, s.actions) << s.name;
        EXPECT_EQ(manager().maskOwnerCount(), 0) << s.name;
        EXPECT_FALSE(manager().isMasked()) << s.name;
    }
}

TEST_F(WindowManagerTest, MaskRemovedSignalsOnceWhenTheLastOwnerEnds) {
    int removed = 0;
    QObject::connect(&manager(), &WindowManager::maskRemoved, &owner_, [&removed] { ++removed; });
    // Two owners hold the mask, this one and the warning. Ending the alert leaves one and must
    // stay silent; only the step from one to zero sends the signal.
    manager().addDisableView();
    manager().displayWarningWithTitle(QStringLiteral("T"), QStringLiteral("M"));
    endAlert(1000);
    EXPECT_EQ(removed, 0);
    manager().removeDisableView();
    EXPECT_EQ(removed, 1);
}

TEST_F(WindowManagerTest, CloseWaitingSheetLeavesAnEditorAlone) {
    QObject* editor = object(QStringLiteral("editor"));
    ASSERT_TRUE(manager().displaySheet(editor));
    // The editor is not a waiting sheet, so the call must neither close it nor forget it.
    manager().closeWaitingSheet();
    EXPECT_EQ(manager().sheet(), editor);
    manager().closeSheet();
}

TEST_F(WindowManagerTest, PopoversAreAnnounced) {
    QStringList seen;
    auto willShow = NotificationCenter::defaultCenter().addObserver(QStringLiteral("popoverWillShown"),
                                                                    [&seen](const Notification& n) { seen << n.name; });
    auto didClose = NotificationCenter::defaultCenter().addObserver(QStringLiteral("popoverDidClose"),
                                                                    [&seen](const Notification& n) { seen << n.name; });
    manager().showPopoverWithController(object(QStringLiteral("a")), nullptr, true);
    // Showing b closes a first, so a's close is announced before b's opening.
    manager().showPopoverWithController(object(QStringLiteral("b")), nullptr, true);
    manager().closePopover();
    // Nothing is open any more, so this call announces nothing and the list stays at four names.
    manager().closePopover();
    EXPECT_EQ(seen, (QStringList{"popoverWillShown", "popoverDidClose", "popoverWillShown", "popoverDidClose"}));
}

} // namespace
