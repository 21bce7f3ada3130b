#pragma once

#include "shell/keypads/FourDigitKeypad.h"
#include "shell/keypads/LongPasswordKeypad.h"
#include "shell/keypads/PatternLockKeypad.h"
#include "shell/keypads/WexDotKeypad.h"
#include "shell/keypads/WheelKeypad.h"

#include "store/passcodes/PasswordClass.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <numeric>

// Drives a real keypad the way a user would, for the passcode of a test. The WexDot keypad gets a known layout
// first; its passcode is the values chosen on the keys 3 (digit), 0 (symbol), 1 (letter) and 7 (digit).
namespace keypads {

inline QList<KeypadEncoding::WexDotKey> identityLayout() {
    QList<int> identity(KeypadEncoding::kWexDotKeys);
    std::iota(identity.begin(), identity.end(), 0);
    return KeypadEncoding::wexDotLayout({identity, identity, identity});
}

inline void dragPattern(PatternLockKeypad* keypad, const QList<int>& nodes) {
    auto send = [keypad](QEvent::Type type, const QPointF& at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, keypad->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(keypad, &event);
    };
    send(QEvent::MouseButtonPress, keypad->nodeCentre(nodes.first()), Qt::LeftButton, Qt::LeftButton);
    for (int node : nodes.mid(1))
        send(QEvent::MouseMove, keypad->nodeCentre(node), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, keypad->nodeCentre(nodes.last()), Qt::LeftButton, Qt::NoButton);
}

// The right passcode (`right` true) or a wrong one, entered on whatever keypad `parent` holds.
inline void enter(QWidget* parent, bool right) {
    if (auto* pin = parent->findChild<FourDigitKeypad*>()) {
        QTest::keyClicks(pin, right ? QStringLiteral("2468") : QStringLiteral("1111"));
    } else if (auto* pattern = parent->findChild<PatternLockKeypad*>()) {
        dragPattern(pattern, right ? QList<int>{0, 4, 8, 5} : QList<int>{0, 1, 2});
    } else if (auto* wheel = parent->findChild<WheelKeypad*>()) {
        wheel->turn(0, right ? 4 : 1);
        wheel->openButton()->click();
    } else if (auto* wexDot = parent->findChild<WexDotKeypad*>()) {
        wexDot->setKeyLayout(identityLayout());
        if (wexDot->isInSetupMode()) {
            for (const auto& [key, property] : QList<QPair<int, int>>{{3, 0}, {0, 2}, {1, 1}, {right ? 7 : 8, 0}})
                wexDot->button(key, property)->click();
        } else {
            for (int key : {3, 0, 1, right ? 7 : 8})
                wexDot->button(key)->click();
        }
    } else if (auto* text = parent->findChild<LongPasswordKeypad*>()) {
        text->field()->setText(right ? QStringLiteral("correct horse") : QStringLiteral("wrong"));
        QTest::keyClick(text->field(), Qt::Key_Return);
    }
}

} // namespace keypads
