/*
 * Operates the real keypad widgets with mouse and keyboard and checks the string each delivers to
 * its delegate. A table covers the five kinds with the same steps: enter, stop just before the
 * delay ends, enter again, then let the delay run out. Further tests cover the WexDot keypad in
 * checking mode and a delegate that refuses input.
 */
#include "KeypadDrivers.h"
#include "ShellFixture.h"

#include "shell/keypads/FourDigitKeypad.h"
#include "shell/keypads/KeyboardInputViewControllerDelegate.h"
#include "shell/keypads/LongPasswordKeypad.h"
#include "shell/keypads/PatternLockKeypad.h"
#include "shell/keypads/WexDotKeypad.h"
#include "shell/keypads/WheelKeypad.h"
#include "shell/logic/KeypadHandOver.h"

#include "store/passcodes/PasswordClass.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

namespace {

// A list rather than a single string, so that a double delivery is visible.
class Owner : public KeyboardInputViewControllerDelegate {
public:
    QStringList entries;
    void keyboardInputDidKeyPassword(KeyboardInputViewController*, const QString& password) override {
        entries << password;
    }
};

using keypads::dragPattern;
using keypads::identityLayout;

class KeypadsTest : public ShellFixture {
protected:
    void settle() {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
};

TEST_F(KeypadsTest, EachKindHandsOverItsGoldenStringOnceAfterTheDelay) {
    // Each row enters its passcode on the keypad the factory builds for that kind. The lambda runs
    // twice per row, so it must also work on a keypad that has an entry waiting.
    const struct {
        QString kind;
        bool setup;
        std::function<void(KeyboardInputViewController*)> enter;
        QString golden;
    } cases[] = {
        {PasswordClass::LongPassword, true,
         [](KeyboardInputViewController* k) {
             auto* field = static_cast<LongPasswordKeypad*>(k)->field();
             QTest::keyClicks(field, QStringLiteral("my secret"));
             QTest::keyClick(field, Qt::Key_Return);
         },
         QStringLiteral("my secret")},
        {PasswordClass::FourDigit, true,
         [](KeyboardInputViewController* k) {
             // The 5 is deleted again, so 9, 0 and the typed 7 and 1 remain; this also shows that
             // clicks and keys fill the same entry.
             auto* pin = static_cast<FourDigitKeypad*>(k);
             QTest::mouseClick(pin->digitKey(9), Qt::LeftButton);
             QTest::mouseClick(pin->digitKey(5), Qt::LeftButton);
             QTest::mouseClick(pin->deleteKey(), Qt::LeftButton);
             QTest::mouseClick(pin->digitKey(0), Qt::LeftButton);
             QTest::keyClicks(pin, QStringLiteral("71"));
         },
         QStringLiteral("9071")},
        {PasswordClass::Pattern, true,
         [](KeyboardInputViewController* k) {
             // Nodes count from 0 and digits from 1: 2, 1, 0, 3, 6 becomes "32147".
             dragPattern(static_cast<PatternLockKeypad*>(k), {2, 1, 0, 3, 6});
         },
         QStringLiteral("32147")},
        {PasswordClass::Wheel, false,
         [](KeyboardInputViewController* k) {
             auto* wheel = static_cast<WheelKeypad*>(k);
             QTest::mouseClick(wheel->downButton(0), Qt::LeftButton); // 0 -> 9
             // Four steps up from 0 put the second wheel on 4.
             for (int i = 0; i < 4; ++i)
                 QTest::mouseClick(wheel->upButton(1), Qt::LeftButton);
             wheel->setFocus();
             // Right goes on from the second wheel to the third, which two steps up put on 2. The
             // fourth is left at 0, giving "9420".
             QTest::keyClick(wheel, Qt::Key_Right);
             QTest::keyClick(wheel, Qt::Key_Up);
             QTest::keyClick(wheel, Qt::Key_Up);
             QTest::mouseClick(wheel->openButton(), Qt::LeftButton);
         },
         QStringLiteral("9420")},
        {PasswordClass::WexDot, true,
         [](KeyboardInputViewController* k) {
             auto* wexDot = static_cast<WexDotKeypad*>(k);
             // The layout has to be known, since the values on the keys decide the result.
             wexDot->setKeyLayout(identityLayout());
             // In set-up a button stands for one value: property 0 is the digit, 1 the letter, 2
             // the symbol. The pairs pick 3, the star, B and 7.
             for (const auto& [key, property] : QList<QPair<int, int>>{{3, 0}, {0, 2}, {1, 1}, {7, 0}})
                 QTest::mouseClick(wexDot->button(key, property), Qt::LeftButton);
         },
         QStringLiteral("3\u2605B7")},
    };
    for (const auto& c : cases) {
        std::unique_ptr<KeyboardInputViewController> keypad(
            KeyboardInputViewController::keyboardInputVCforType(c.kind, c.setup));
        keypad->handOver()->setClock(clock_);
        Owner owner;
        keypad->setDelegate(&owner);
        keypad->show();
        c.enter(keypad.get());
        // One millisecond early, to show that a complete entry is held back for the full delay.
        clock_->advance(KeypadHandOver::kDelayMs - 1);
        settle();
        EXPECT_TRUE(owner.entries.isEmpty()) << c.kind.toStdString();
        c.enter(keypad.get()); // a second entry within the delay is dropped
        clock_->advance(1);
        settle();
        EXPECT_EQ(owner.entries, QStringList{c.golden}) << c.kind.toStdString();
    }
}

TEST_F(KeypadsTest, WexDotCheckHandsOverTheCandidatesAndClearingDrawsANewLayout) {
    // Built for checking, where a key is pressed as a whole and does not tell which of its three
    // values was meant.
    WexDotKeypad keypad(PasswordClass::WexDot, false);
    keypad.handOver()->setClock(clock_);
    Owner owner;
    keypad.setDelegate(&owner);
    keypad.setKeyLayout(identityLayout());
    for (int key : {3, 0, 1, 7})
        QTest::mouseClick(keypad.button(key), Qt::LeftButton);
    clock_->advance(KeypadHandOver::kDelayMs);
    settle();
    ASSERT_EQ(owner.entries.size(), 1);
    const QStringList candidates = owner.entries.first().split(QLatin1Char(','));
    // Four keys with three readings each: 3 * 3 * 3 * 3 = 81.
    EXPECT_EQ(candidates.size(), 81);
    EXPECT_TRUE(candidates.contains(QStringLiteral("3\u2605B7")));

    // Clearing always reshuffles; ten random keys rarely keep all thirty values in place.
    bool changed = false;
    // A shuffle may by chance bring back the same digits, so up to five are tried and the first
    // difference ends the loop.
    for (int attempt = 0; attempt < 5 && !changed; ++attempt) {
        keypad.clearPassword();
        for (int key = 0; key < 10 && !changed; ++key)
            changed = keypad.keyLayout().at(key).valueForProperty(0) != identityLayout().at(key).valueForProperty(0);
    }
    EXPECT_TRUE(changed);
    // Clearing also drops the keys pressed so far, not just the layout.
    EXPECT_EQ(keypad.enteredCount(), 0);
}

TEST_F(KeypadsTest, RefusedEntryLeavesTheKeypadEmpty) {
    // Takes over the collecting from Owner and changes only the answer to whether input is
    // accepted.
    struct Refusing : Owner {
        bool keyboardInputShouldAcceptInput(KeyboardInputViewController*) override { return false; }
    } owner;
    FourDigitKeypad pin(PasswordClass::FourDigit, false);
    pin.handOver()->setClock(clock_);
    pin.setDelegate(&owner);
    QTest::keyClicks(&pin, QStringLiteral("1234"));
    // Four digits complete a pin, so the entry is offered, refused and then emptied, ready for a
    // new attempt.
    EXPECT_EQ(pin.enteredCount(), 0);
    EXPECT_EQ(clock_->pendingTasks(), 0);
}

} // namespace
