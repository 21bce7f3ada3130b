/*
 * Runs the window manager over a presenter that builds real dialogs, masks and popovers, and
 * checks what a person would see and press. The fixture joins the two around a main window whose
 * content widget is the area to be masked. Requests enter through the manager, or through the
 * store's shell services once ApplicationShellServices::install() has replaced the default ones.
 * Answers come back from clicks, the Escape key or press(), and need settle() before their effects
 * are checked.
 */
#include "ShellFixture.h"

#include "shell/services/ApplicationShellServices.h"
#include "shell/toolkit/TextureView.h"
#include "shell/windows/AlertDialog.h"
#include "shell/windows/WaitingProcessWindowController.h"
#include "shell/windows/WidgetModalPresenter.h"

#include "common/TestSupport.h"
#include "store/errors/ErrorManagement.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>

namespace {

class WidgetPresenterTest : public ShellFixture {
protected:
    WidgetPresenterTest() {
        window_.resize(800, 500);
        // The window owns the content as its child, so the raw pointer needs no delete.
        content_ = new QWidget(&window_);
        content_->setGeometry(window_.rect());
        widgets_ = std::make_shared<WidgetModalPresenter>(manager());
        manager().setPresenter(widgets_);
        manager().setMainWindow(&window_, content_);
        window_.show();
    }
    AlertDialog* alert() const { return widgets_->currentAlert(); }
    // Handling one event can queue another, so the queue is run five times. This does not wait for
    // time to pass; whatever arrives from another thread needs waitUntil() instead.
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    QWidget window_;
    QWidget* content_ = nullptr;
    std::shared_ptr<WidgetModalPresenter> widgets_;
    QStringList ran;
};

// The arguments come as OK, Cancel, Remove, while buttons() lists OK, Remove, Cancel. Position 0
// is the rightmost, so x falls as the index grows and Cancel ends up on the far left.
TEST_F(WidgetPresenterTest, AlertShowsPlainTextButtonsFirstOnTheRightAndEscapeCancels) {
    manager().displayInformation(QStringLiteral("Remove <b>all</b>?"), QStringLiteral("<i>x</i>"),
                                 AlertButton{"OK", [this] { ran << "ok"; }},
                                 AlertButton{"Cancel", [this] { ran << "cancel"; }},
                                 AlertButton{"Remove", [this] { ran << "remove"; }}, WindowManager::Critical);
    ASSERT_TRUE(alert());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert()));
    // Both texts hold markup on purpose: as rich text, "<b>all</b>" would lose its tags and turn
    // bold instead of being shown as written.
    EXPECT_EQ(alert()->findChild<QLabel*>("alertTitle")->textFormat(), Qt::PlainText);
    EXPECT_EQ(alert()->findChild<QLabel*>("alertMessage")->textFormat(), Qt::PlainText);
    const QList<QPushButton*> buttons = alert()->buttons();
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_GT(buttons.at(0)->x(), buttons.at(1)->x());
    EXPECT_GT(buttons.at(1)->x(), buttons.at(2)->x());
    EXPECT_TRUE(buttons.at(0)->isDefault());
    auto* mask = widgets_->mask();
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->geometry(), content_->rect());
    EXPECT_TRUE(mask->disableUserInteraction());

    QTest::keyClick(alert(), Qt::Key_Escape);
    settle();
    // Comparing the whole list also proves that cancel ran once and that no other action ran with
    // it.
    EXPECT_EQ(ran, QStringList{"cancel"});
    EXPECT_EQ(widgets_->mask(), nullptr);
}

TEST_F(WidgetPresenterTest, ButtonClickRunsItsAction) {
    // The final true moves the default from OK to Cancel at index 1. It changes only what Return
    // presses: a click on OK still runs OK.
    manager().displayInformation("T", "M", AlertButton{"OK", [this] { ran << "ok"; }},
                                 AlertButton{"Cancel", [this] { ran << "cancel"; }}, 0, nullptr, true);
    ASSERT_TRUE(alert());
    EXPECT_TRUE(alert()->buttons().at(1)->isDefault());
    QTest::mouseClick(alert()->buttons().at(0), Qt::LeftButton);
    settle();
    EXPECT_EQ(ran, QStringList{"ok"});
}

TEST_F(WidgetPresenterTest, StoreErrorsBecomeAlertsOnTheMainWindowFromAnyThread) {
    ApplicationShellServices::install();
    QThread* worker = QThread::create([] {
        ErrorManagement::displayMessage(QStringLiteral("The file could not be written."),
                                        QStringLiteral("Unexpected Error"));
    });
    worker->start();
    // The main thread is blocked here and handles no events, so displayMessage() must hand its
    // alert over and return. If it waited for an answer from the main thread, neither thread would
    // go on. The alert appears once waitUntil() runs the events.
    worker->wait();
    delete worker;
    ASSERT_TRUE(testsupport::waitUntil([this] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->parentWidget(), &window_);
    EXPECT_EQ(alert()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert()->findChild<QLabel*>("alertMessage")->text(), QStringLiteral("The file could not be written."));
    alert()->press(0);
    settle();
}

// A question of the store's (two or three buttons) is asked on the main window, and its completion hears which
// button the person pressed; before, the default services answered the cancel button without asking.
TEST_F(WidgetPresenterTest, StoreQuestionsAreAskedAndAnsweredWithThePressedButton) {
    ApplicationShellServices::install();
    struct Case {
        QStringList buttons;
        int pressAt; // position of the button on the alert (OK, other, cancel)
        int answer;
    };
    // The answer is the index in the caller's own list, not the alert's code of 1000 and up.
    // Pressing position 1 of Keep, Merge, Cancel must report 1, which is Merge.
    const Case cases[] = {
        {{"No, not yet", "Yes"}, 0, 0},
        {{"No, not yet", "Yes"}, 1, 1},
        {{"Keep", "Merge", "Cancel"}, 1, 1},
        {{"Keep", "Merge", "Cancel"}, 2, 2},
        {{"OK"}, 0, 0},
    };
    for (const Case& c : cases) {
        // No button has the index -1, so it marks a question still open. The completion writes to
        // this local by reference, so the alert has to be answered before the loop body ends.
        int answered = -1;
        ShellServices::instance()->displayInformationWithTitle(QStringLiteral("Notice"), QStringLiteral("Asked?"),
                                                               c.buttons, true, [&](int pressed) { answered = pressed; });
        ASSERT_TRUE(testsupport::waitUntil([this] { return alert() != nullptr; }));
        EXPECT_EQ(alert()->buttons().size(), c.buttons.size());
        EXPECT_EQ(answered, -1) << "answered before the person pressed anything";
        alert()->press(c.pressAt);
        settle();
        EXPECT_EQ(answered, c.answer) << c.buttons.join(QLatin1Char('/')).toStdString() << " pressed " << c.pressAt;
    }
}

TEST_F(WidgetPresenterTest, StoreClosesOnlyAWaitingSheet) {
    ApplicationShellServices::install();
    auto* editor = new QDialog(&window_);
    editor->setObjectName(QStringLiteral("editor"));
    ASSERT_TRUE(manager().displaySheet(editor));
    // The store may end its own waiting sheet but not an editor the person is working in, so this
    // call must leave the editor open.
    ShellServices::instance()->closeSheet();
    EXPECT_EQ(manager().sheet(), editor);
    EXPECT_TRUE(editor->isVisible());
    // The manager's own closeSheet() has no such limit. The editor has to go first, because a
    // sheet asked over another one is refused.
    manager().closeSheet();

    auto* waiting = new WaitingProcessWindowController(&window_);
    ASSERT_TRUE(manager().displaySheet(waiting));
    EXPECT_TRUE(waiting->isVisible());
    ShellServices::instance()->closeSheet();
    EXPECT_EQ(manager().sheet(), nullptr);
    EXPECT_FALSE(waiting->isVisible());
    EXPECT_FALSE(manager().isMasked());
}

TEST_F(WidgetPresenterTest, SheetEndedWithEscapeReleasesTheMask) {
    auto* sheet = new QDialog(&window_);
    ASSERT_TRUE(manager().displaySheet(sheet));
    EXPECT_TRUE(manager().isMasked());
    // Escape makes the QDialog end itself without a call to the manager, which must still notice,
    // forget the sheet and give up its mask.
    QTest::keyClick(sheet, Qt::Key_Escape);
    settle();
    EXPECT_EQ(manager().sheet(), nullptr);
    EXPECT_FALSE(manager().isMasked());
}

TEST_F(WidgetPresenterTest, PopoverClosedByTheUserIsForgotten) {
    auto* anchor = new QPushButton("anchor", content_);
    auto* content = new QLabel("popover");
    manager().showPopoverWithController(content, anchor, false);
    ASSERT_TRUE(QApplication::activePopupWidget());
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(manager().popoverContent(), nullptr);
    // The content has no parent and is still the test's to delete after the popover has closed.
    delete content;
}

// A popover opens under its anchor, or above it when the screen has no room below, and never past the screen's
// sides.
TEST_F(WidgetPresenterTest, PopoverStaysOnTheScreen) {
    const QRect room = window_.screen()->availableGeometry();
    auto* anchor = new QPushButton("anchor", content_);
    anchor->setGeometry(0, 0, 40, 20);
    anchor->show();
    // The anchor is 40 by 20 and the popover at least 200 by 120. At the bottom edge only 10
    // pixels remain below the anchor, so the popover must go above. At the right edge, a popover
    // starting at the anchor's left side would run at least 160 pixels off the screen; at the left
    // edge, one centred on the anchor would start 80 pixels outside it.
    const struct {
        const char* name;
        QPoint anchorAt; // global, relative to the screen's available area
        bool above;
    } cases[] = {
        {"room below", {room.width() / 2, 10}, false},
        {"bottom edge", {room.width() / 2, room.height() - 30}, true},
        {"left edge", {0, 10}, false},
        {"right edge", {room.width() - 40, 10}, false},
    };
    for (const auto& c : cases) {
        window_.move(room.topLeft() + c.anchorAt);
        settle();
        auto* content = new QLabel(QStringLiteral("a popover of some width and height"));
        content->setMinimumSize(200, 120);
        manager().showPopoverWithController(content, anchor, false);
        QWidget* popover = QApplication::activePopupWidget();
        ASSERT_TRUE(popover) << c.name;
        // The offscreen platform shows a popup up to two pixels off where it was placed.
        constexpr int kSlack = 2;
        const QRect frame = popover->frameGeometry();
        // The popover is a window of its own, so the anchor is mapped to global coordinates before
        // the two are compared.
        const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
        EXPECT_TRUE(room.adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(frame)) << c.name;
        if (c.above)
            EXPECT_LE(frame.bottom(), anchorRect.top() + kSlack) << c.name;
        else
            EXPECT_GE(frame.top(), anchorRect.bottom()) << c.name;
        // Closed before its content is deleted, and before the next case asks for the active
        // popup, which could otherwise still be this one.
        manager().closePopover();
        delete content;
    }
}

} // namespace
