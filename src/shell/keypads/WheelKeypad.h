#pragma once

#include "shell/keypads/KeyboardInputViewController.h"

#include <QList>

class QLabel;
class QPushButton;

// The combination lock: four wheels of the digits 0-9, each turned with its arrows (or Up and Down on the
// wheel chosen with Left and Right); Open, or Return, hands the four digits over.
class WheelKeypad : public KeyboardInputViewController {
    Q_OBJECT
public:
    WheelKeypad(const QString& type, bool isInSetupMode, QWidget* parent = nullptr);

    void clearPassword() override;
    void makeKeyboardFirstResponder() override;
    // Turns a wheel by steps (negative: down); positions wrap around.
    void turn(int wheel, int steps);
    [[nodiscard]] QList<int> positions() const { return positions_; }
    [[nodiscard]] QPushButton* openButton() const { return openButton_; }
    [[nodiscard]] QPushButton* upButton(int wheel) const { return ups_.value(wheel); }
    [[nodiscard]] QPushButton* downButton(int wheel) const { return downs_.value(wheel); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void open();

    QList<int> positions_;
    int current_ = 0;
    QList<QLabel*> digits_;
    QList<QPushButton*> ups_;
    QList<QPushButton*> downs_;
    QPushButton* openButton_ = nullptr;
};
