#pragma once

#include <QObject>
#include <QPersistentModelIndex>
#include <QPoint>

class QAbstractItemView;

// Who hears what the mouse does on the cards of a grid; each call names the card's index.
class CardViewBoxDelegate {
public:
    virtual ~CardViewBoxDelegate() = default;
    virtual void simpleClick(const QModelIndex& index) = 0;
    virtual void doubleClick(const QModelIndex& index) = 0;
    // Before the grid's own handling of the right button (and so before its contextual menu).
    virtual void rightClick(const QModelIndex& index) = 0;
    virtual void mouseEntered(const QModelIndex& index) = 0;
    virtual void mouseExited(const QModelIndex& index) = 0;
    // A left press on a card before the grid sees it; answer true to keep it from the grid (a button was hit).
    virtual bool pressInside(const QModelIndex& index, const QPoint& viewportPoint) = 0;
};

// Turns the mouse events of a grid into calls on a delegate, card by card: entering and leaving a card, a click
// (after the grid has selected), a double click (the first press counts as a click), a right click. The card under
// the mouse is the one "inside"; it is left when the mouse leaves the grid.
class CardViewBox : public QObject {
    Q_OBJECT
public:
    // The box belongs to `owner` (the view when none is given); an owner deleted before the view stops the calls.
    CardViewBox(QAbstractItemView* view, CardViewBoxDelegate* delegate, QObject* owner = nullptr);
    ~CardViewBox() override;

    [[nodiscard]] QModelIndex insideIndex() const { return inside_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void moveInside(const QModelIndex& index);

    QAbstractItemView* view_ = nullptr;
    CardViewBoxDelegate* delegate_ = nullptr;
    QPersistentModelIndex inside_;
    bool dispatching_ = false;
    bool swallowRelease_ = false;
};
