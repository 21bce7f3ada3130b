#pragma once

#include <QToolButton>

// The pop-up of a collapsed scope-bar group that allows several selected items. While it is bordered (something of
// the group is selected) it looks like a pressed recessed button: an owned, never shown recessed button, switched
// on, draws the bezel; the title is drawn one point lower, as on a pressed button.
class RQRecessedPopUpButtonCell : public QToolButton {
    Q_OBJECT
public:
    explicit RQRecessedPopUpButtonCell(QWidget* parent = nullptr);

    void setBordered(bool bordered);
    [[nodiscard]] bool isBordered() const { return bordered_; }
    [[nodiscard]] QToolButton* recessedButton() const { return recessedButton_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawBezelWithFrame(QPainter& painter, const QRect& frame);
    void drawTitleWithFrame(QPainter& painter, const QRect& frame);

    QToolButton* recessedButton_ = nullptr;
    bool bordered_ = false;
};
