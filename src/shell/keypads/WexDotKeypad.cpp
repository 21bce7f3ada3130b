/*
 * Shows a grid of keys with three values each and collects an entry of fixed length in one of two
 * ways. In setup mode every value has its own button and chosenValues_ keeps the values picked;
 * otherwise each key is one button and pressedKeys_ keeps key indexes. The full list is encoded
 * and offered to the base class, and a refusal clears the keypad. Clearing brings a random layout
 * through setKeyLayout, so an index in pressedKeys_ has meaning only for the layout now in keys_.
 */
#include "shell/keypads/WexDotKeypad.h"

#include "shell/keypads/EntryDots.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kColumns = 5;
}

WexDotKeypad::WexDotKeypad(const QString& type, bool isInSetupMode, QWidget* parent)
    : KeyboardInputViewController(type, isInSetupMode, parent) {
    setObjectName(QStringLiteral("wexDotKeypad"));
    dots_ = new EntryDots(KeypadEncoding::kWexDotLength, this);
    keysArea_ = new QWidget(this);
    // Constructing the grid with keysArea_ as parent installs it as that widget's layout, which is
    // why the casts back to QGridLayout hold.
    new QGridLayout(keysArea_);
    keysArea_->layout()->setContentsMargins(0, 0, 0, 0);
    static_cast<QGridLayout*>(keysArea_->layout())->setSpacing(6);
    deleteKey_ = new QPushButton(QStringLiteral("\u232B"), this);
    deleteKey_->setObjectName(QStringLiteral("deleteKey"));
    deleteKey_->setAutoDefault(false);
    deleteKey_->setFocusPolicy(Qt::NoFocus);
    connect(deleteKey_, &QPushButton::clicked, this, &WexDotKeypad::deleteLast);

    auto* top = new QHBoxLayout;
    top->addStretch(1);
    top->addWidget(dots_);
    top->addStretch(1);
    top->addWidget(deleteKey_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // Centred in the room it is given, like the other keypads, rather than leaving a blank band below.
    layout->addStretch(1);
    layout->addLayout(top);
    layout->addWidget(keysArea_, 0, Qt::AlignHCenter | Qt::AlignTop);
    layout->addStretch(1);
    // This must come last, as it fills keysArea_ and updates dots_.
    regenerateKeypad();
}

void WexDotKeypad::regenerateKeypad() {
    setKeyLayout(KeypadEncoding::randomWexDotLayout());
}

void WexDotKeypad::setKeyLayout(const QList<KeypadEncoding::WexDotKey>& keys) {
    // A list of the wrong size changes nothing: the old keys and the entry so far both stay.
    if (keys.size() != KeypadEncoding::kWexDotKeys)
        return;
    keys_ = keys;
    // Presses made on the old layout cannot carry over, since their indexes would now point at
    // different values.
    pressedKeys_.clear();
    chosenValues_.clear();
    rebuild();
    entryChanged();
}

void WexDotKeypad::rebuild() {
    // Only direct children are listed because deleting a setup cell also deletes the buttons
    // inside it; listing those too would delete them twice.
    qDeleteAll(keysArea_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    buttons_.clear();
    auto* grid = static_cast<QGridLayout*>(keysArea_->layout());
    for (int key = 0; key < keys_.size(); ++key) {
        QList<QPushButton*> keyButtons;
        auto make = [&](const QString& text, const QString& name) {
            auto* button = new QPushButton(text, keysArea_);
            button->setObjectName(name);
            button->setAutoDefault(false);
            button->setFocusPolicy(Qt::NoFocus);
            keyButtons << button;
            return button;
        };
        const KeypadEncoding::WexDotKey& values = keys_.at(key);
        if (isInSetupMode()) {
            // Each value is a button of its own: the user says exactly which one is meant.
            auto* cell = new QWidget(keysArea_);
            auto* column = new QVBoxLayout(cell);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(1);
            for (int property = 0; property < 3; ++property) {
                QPushButton* button =
                    make(values.valueForProperty(property), QStringLiteral("key%1value%2").arg(key).arg(property));
                button->setFixedSize(52, 24);
                // The button was made under keysArea_ and moves into its cell, so it is deleted
                // together with the cell.
                button->setParent(cell);
                column->addWidget(button);
                connect(button, &QPushButton::clicked, this, [this, key, property] { pressValue(key, property); });
            }
            // Keys fill rows of five, so key 7 goes to row 7 / 5 = 1, column 7 % 5 = 2.
            grid->addWidget(cell, key / kColumns, key % kColumns);
        } else {
            // The first value stands above the other two. Passing all three to one arg call keeps
            // a percent sign in a value from being taken as a placeholder.
            QPushButton* button =
                make(QStringLiteral("%1\n%2  %3")
                         .arg(values.valueForProperty(0), values.valueForProperty(1), values.valueForProperty(2)),
                     QStringLiteral("key%1").arg(key));
            button->setFixedSize(52, 50);
            connect(button, &QPushButton::clicked, this, [this, key] { pressKey(key); });
            grid->addWidget(button, key / kColumns, key % kColumns);
        }
        buttons_ << keyButtons;
    }
}

// Outside setup mode property is ignored, as a key has a single button. An index out of range
// gives null.
QPushButton* WexDotKeypad::button(int key, int property) const {
    if (key < 0 || key >= buttons_.size())
        return nullptr;
    return isInSetupMode() ? buttons_.at(key).value(property) : buttons_.at(key).value(0);
}

int WexDotKeypad::enteredCount() const {
    return int(isInSetupMode() ? chosenValues_.size() : pressedKeys_.size());
}

void WexDotKeypad::pressValue(int key, int property) {
    if (chosenValues_.size() >= KeypadEncoding::kWexDotLength)
        return;
    // The value itself is stored, not the key, because setup needs to know which of the three was
    // meant.
    chosenValues_ << keys_.at(key).valueForProperty(property);
    entryChanged();
    if (chosenValues_.size() < KeypadEncoding::kWexDotLength)
        return;
    const std::optional<QString> entry = KeypadEncoding::wexDotSetup(chosenValues_);
    if (!entry || !didPassword(*entry))
        clearPassword();
}

void WexDotKeypad::pressKey(int key) {
    if (pressedKeys_.size() >= KeypadEncoding::kWexDotLength)
        return;
    pressedKeys_ << key;
    entryChanged();
    if (pressedKeys_.size() < KeypadEncoding::kWexDotLength)
        return;
    // A press here names a key without saying which of its values was meant, so whole keys go to
    // the check. The pointers lead into keys_ and last only until the layout is replaced, so the
    // entry must be built before clearPassword runs.
    QList<const WexDotButton*> pressed;
    for (int index : std::as_const(pressedKeys_))
        pressed << &keys_.at(index);
    const std::optional<QString> entry = KeypadEncoding::wexDotCheck(pressed);
    if (!entry || !didPassword(*entry))
        clearPassword();
}

// Only the current mode's list is shortened, and an empty one is left alone.
void WexDotKeypad::deleteLast() {
    if (isInSetupMode() && !chosenValues_.isEmpty())
        chosenValues_.removeLast();
    if (!isInSetupMode() && !pressedKeys_.isEmpty())
        pressedKeys_.removeLast();
    entryChanged();
}

void WexDotKeypad::entryChanged() {
    dots_->setFilled(enteredCount());
}

// The entry is emptied inside setKeyLayout, which clears both lists and resets the dots.
void WexDotKeypad::clearPassword() {
    // A cleared WexDot keypad always comes back with a new layout.
    regenerateKeypad();
}

void WexDotKeypad::makeKeyboardFirstResponder() {
    setFocus();
}
