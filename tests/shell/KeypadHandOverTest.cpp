/*
 * Checks the delay between a finished entry and its delivery, first on the hand-over object alone
 * and then through the long-password keypad. One entry is held at a time: offers made during the
 * delay are refused, and the held one is signalled after the clock reaches the delay and the event
 * loop has run. Tests therefore advance the clock first and then call settle().
 */
#include "ShellFixture.h"

#include "shell/keypads/KeyboardInputViewController.h"
#include "shell/keypads/KeyboardInputViewControllerDelegate.h"
#include "shell/keypads/LongPasswordKeypad.h"
#include "shell/logic/KeypadHandOver.h"

#include "common/TestSupport.h"

#include <QLineEdit>
#include <QTest>

namespace {

class KeypadHandOverTest : public ShellFixture {
protected:
    void settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

TEST_F(KeypadHandOverTest, HandsOverOneEntryAfterTheDelayAndDropsWhatComesMeanwhile) {
    KeypadHandOver handOver;
    handOver.setClock(clock_);
    QStringList received;
    QObject::connect(&handOver, &KeypadHandOver::handedOver, [&received](const QString& e) { received << e; });

    EXPECT_TRUE(handOver.offer(QStringLiteral("first")));
    EXPECT_FALSE(handOver.offer(QStringLiteral("second")));
    // One millisecond short of the delay, so the next advance by 1 tests the exact limit.
    clock_->advance(KeypadHandOver::kDelayMs - 1);
    settle();
    EXPECT_TRUE(received.isEmpty());
    EXPECT_FALSE(handOver.offer(QStringLiteral("third")));
    clock_->advance(1);
    // Delivered through the event loop, never inside the clock's call.
    EXPECT_TRUE(received.isEmpty());
    settle();
    EXPECT_EQ(received, QStringList{"first"});
    // Delivery frees the object for the next entry.
    EXPECT_TRUE(handOver.offer(QStringLiteral("fourth")));
}

TEST_F(KeypadHandOverTest, RefusedEntryStartsNoDelay) {
    KeypadHandOver handOver;
    handOver.setClock(clock_);
    bool accept = false;
    // Captures by reference, so the test can change the answer between two offers.
    handOver.setShouldAccept([&accept] { return accept; });
    EXPECT_FALSE(handOver.offer(QStringLiteral("x")));
    EXPECT_FALSE(handOver.isHandingOver());
    // A refusal must leave no timer behind, or it would fire later with nothing to deliver.
    EXPECT_EQ(clock_->pendingTasks(), 0);
    accept = true;
    EXPECT_TRUE(handOver.offer(QStringLiteral("x")));
}

// Collects what the keypad delivers and leaves the question of acceptance to the base class.
class Owner : public KeyboardInputViewControllerDelegate {
public:
    QStringList entries;
    void keyboardInputDidKeyPassword(KeyboardInputViewController*, const QString& password) override {
        entries << password;
    }
};

TEST_F(KeypadHandOverTest, LongPasswordKeypadHandsOverTheTextAsTyped) {
    // Kinds without their own keypad get the long-password keypad.
    for (const QString& kind : {QStringLiteral("LongPasswordController"), QStringLiteral("Unknown"), QString()}) {
        // The factory hands over a raw pointer, and the test takes care of deleting it.
        std::unique_ptr<KeyboardInputViewController> keypad(
            KeyboardInputViewController::keyboardInputVCforType(kind, true));
        auto* longPassword = dynamic_cast<LongPasswordKeypad*>(keypad.get());
        ASSERT_NE(longPassword, nullptr) << kind.toStdString();
        // The keypad reports the kind that was asked for, even an unknown or empty one, not the
        // kind it fell back to.
        EXPECT_EQ(keypad->type(), kind);
        EXPECT_TRUE(keypad->isInSetupMode());
        keypad->handOver()->setClock(clock_);
        Owner owner;
        keypad->setDelegate(&owner);
        QTest::keyClicks(longPassword->field(), QStringLiteral(" Pass word"));
        longPassword->field()->insert(QStringLiteral("ä 1 ")); // typed through an input method
        QTest::keyClick(longPassword->field(), Qt::Key_Return);
        clock_->advance(KeypadHandOver::kDelayMs);
        settle();
        // The typed and the inserted part are joined with their leading, inner and trailing spaces
        // intact.
        EXPECT_EQ(owner.entries, QStringList{QStringLiteral(" Pass wordä 1 ")});
        EXPECT_EQ(longPassword->field()->echoMode(), QLineEdit::Password);
        keypad->clearPassword();
        EXPECT_TRUE(longPassword->field()->text().isEmpty());
    }
}

} // namespace
