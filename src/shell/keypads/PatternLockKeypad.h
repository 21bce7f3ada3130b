#pragma once

#include "shell/keypads/KeyboardInputViewController.h"

#include <QList>
#include <QPointF>

// The pattern keypad: nine dots in a 3 × 3 grid. Pressing on a dot and dragging over others draws the pattern;
// releasing hands it over. From the keyboard, the digits 1-9 visit the dots (row by row) and Return hands over.
class PatternLockKeypad : public KeyboardInputViewController {
    Q_OBJECT
public:
    PatternLockKeypad(const QString& type, bool isInSetupMode, QWidget* parent = nullptr);

    void clearPassword() override;
    void makeKeyboardFirstResponder() override;
    [[nodiscard]] QList<int> visited() const { return visited_; }
    // The centre of a dot (0-8) in the keypad's coordinates.
    [[nodiscard]] QPointF nodeCentre(int node) const;
    [[nodiscard]] QSize sizeHint() const override { return QSize(200, 200); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    [[nodiscard]] int nodeAt(const QPointF& point) const;
    [[nodiscard]] double spacing() const;
    void visit(int node);
    void finish();

    QList<int> visited_;
    bool drawing_ = false;
    QPointF pointer_;
};
