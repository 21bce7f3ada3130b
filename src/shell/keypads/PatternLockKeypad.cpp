/*
 * Turns a mouse stroke or a series of digit keys into visited_, an ordered list of distinct dots,
 * which finish encodes and offers to the base class. A stroke starts on a dot, grows with each
 * move and ends on release, while the keyboard adds dots one by one and ends with Return. drawing_
 * is true only during a stroke. A pattern that was taken stays on show until it is cleared or a
 * new stroke begins.
 */
#include "shell/keypads/PatternLockKeypad.h"

#include "shell/logic/KeypadEncoding.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
// The hit circle is wider than the drawn dot, so a stroke need only pass near it. At the minimum
// size of 180 the centres are 60 apart, more than 2 * 22, so hit circles do not overlap.
constexpr double kHitRadius = 22.0;
constexpr double kDotRadius = 9.0;
} // namespace

PatternLockKeypad::PatternLockKeypad(const QString& type, bool isInSetupMode, QWidget* parent)
    : KeyboardInputViewController(type, isInSetupMode, parent) {
    setObjectName(QStringLiteral("patternKeypad"));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(180, 180);
}

double PatternLockKeypad::spacing() const {
    return qMin(width(), height()) / 3.0;
}

// The grid is a centred square of three cells a side. At 240 by 180 the step is 60 and the origin
// (30, 0), so node 5, in column 2 and row 1, is at (180, 90).
QPointF PatternLockKeypad::nodeCentre(int node) const {
    const double step = spacing();
    const QPointF origin((width() - 3 * step) / 2.0, (height() - 3 * step) / 2.0);
    return origin + QPointF((node % 3 + 0.5) * step, (node / 3 + 0.5) * step);
}

int PatternLockKeypad::nodeAt(const QPointF& point) const {
    for (int node = 0; node < KeypadEncoding::kPatternNodes; ++node) {
        const QPointF delta = point - nodeCentre(node);
        if (QPointF::dotProduct(delta, delta) <= kHitRadius * kHitRadius)
            return node;
    }
    return -1;
}

// Misses (-1) and dots already visited are ignored, so each dot counts once, at its first place in
// the order.
void PatternLockKeypad::visit(int node) {
    if (node >= 0 && !visited_.contains(node)) {
        visited_ << node;
        update();
    }
}

void PatternLockKeypad::finish() {
    drawing_ = false;
    const std::optional<QString> pattern = KeypadEncoding::pattern(visited_);
    if (!pattern || !didPassword(*pattern))
        clearPassword();
    update();
}

void PatternLockKeypad::mousePressEvent(QMouseEvent* event) {
    // A press off the dots, or with another button, leaves the present pattern untouched.
    const int node = nodeAt(event->position());
    if (event->button() != Qt::LeftButton || node < 0)
        return;
    // A new stroke replaces what was there, including dots entered from the keyboard.
    visited_.clear();
    drawing_ = true;
    pointer_ = event->position();
    visit(node);
}

void PatternLockKeypad::mouseMoveEvent(QMouseEvent* event) {
    if (!drawing_)
        return;
    pointer_ = event->position();
    visit(nodeAt(pointer_));
    update();
}

void PatternLockKeypad::mouseReleaseEvent(QMouseEvent* event) {
    // The release may fall anywhere, even off the dots, and still ends the stroke.
    if (drawing_ && event->button() == Qt::LeftButton)
        finish();
}

void PatternLockKeypad::keyPressEvent(QKeyEvent* event) {
    if (event->key() >= Qt::Key_1 && event->key() <= Qt::Key_9) {
        visit(event->key() - Qt::Key_1);
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !visited_.isEmpty()) {
        finish();
        return;
    }
    // Either key drops the whole pattern, not just its last dot. With nothing to drop, the key
    // goes on to the base class.
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Escape) {
        if (!visited_.isEmpty()) {
            clearPassword();
            return;
        }
    }
    KeyboardInputViewController::keyPressEvent(event);
}

void PatternLockKeypad::clearPassword() {
    visited_.clear();
    drawing_ = false;
    update();
}

void PatternLockKeypad::makeKeyboardFirstResponder() {
    setFocus();
}

void PatternLockKeypad::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(QPalette::WindowText);
    const QColor accent = palette().color(QPalette::Highlight);
    if (!visited_.isEmpty()) {
        painter.setPen(QPen(accent, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        for (int i = 1; i < visited_.size(); ++i)
            painter.drawLine(nodeCentre(visited_.at(i - 1)), nodeCentre(visited_.at(i)));
        // The loose end from the last dot to the pointer is drawn only while the stroke is live.
        if (drawing_)
            painter.drawLine(nodeCentre(visited_.last()), pointer_);
    }
    for (int node = 0; node < KeypadEncoding::kPatternNodes; ++node) {
        const bool on = visited_.contains(node);
        painter.setPen(QPen(on ? accent : ink, 1.5));
        painter.setBrush(on ? QBrush(accent) : Qt::NoBrush);
        painter.drawEllipse(nodeCentre(node), kDotRadius, kDotRadius);
        if (on) {
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(nodeCentre(node), kDotRadius + 6, kDotRadius + 6);
        }
    }
}
