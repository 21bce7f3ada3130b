#pragma once

#include "shell/keypads/KeyboardInputViewController.h"
#include "shell/logic/KeypadEncoding.h"

#include <QList>

class EntryDots;
class QGridLayout;
class QPushButton;

// The WexDot keypad: ten keys, each showing a digit, a letter and a symbol, shuffled anew after every clearing.
// Setting up, the user picks one value on a key four times and that exact sequence is handed over. Checking, the
// user presses the four keys that carry the chosen values, so an onlooker cannot tell which of the three was
// meant; the keypad hands over every combination of the keys' values for the owner to try.
class WexDotKeypad : public KeyboardInputViewController {
    Q_OBJECT
public:
    WexDotKeypad(const QString& type, bool isInSetupMode, QWidget* parent = nullptr);

    void clearPassword() override;
    void makeKeyboardFirstResponder() override;
    // Draws a new random layout.
    void regenerateKeypad();
    void setKeyLayout(const QList<KeypadEncoding::WexDotKey>& keys);
    [[nodiscard]] QList<KeypadEncoding::WexDotKey> keyLayout() const { return keys_; }
    // Set-up: the button of a key's value (property 0-2); check: the key's one button (property ignored).
    [[nodiscard]] QPushButton* button(int key, int property = 0) const;
    [[nodiscard]] int enteredCount() const;

private:
    void rebuild();
    void pressKey(int key);
    void pressValue(int key, int property);
    void deleteLast();
    void entryChanged();

    QList<KeypadEncoding::WexDotKey> keys_;
    QList<int> pressedKeys_;
    QStringList chosenValues_;
    QList<QList<QPushButton*>> buttons_;
    QWidget* keysArea_ = nullptr;
    EntryDots* dots_ = nullptr;
    QPushButton* deleteKey_ = nullptr;
};
