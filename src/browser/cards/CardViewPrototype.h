#pragma once

#include "browser/cards/CardViewBox.h"

#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSize>

#include <memory>

class CardViewPrototype;
class ItemInterationController;
class QListView;
class QMenu;
class ThumbnailCardDelegate;

// What the owner of a grid of cards answers: the margins around each card, whether hovering shows the card's
// buttons, and what clicks and the card's "Delete" do.
class CardViewPrototypeDelegate {
public:
    virtual ~CardViewPrototypeDelegate() = default;
    [[nodiscard]] virtual double cardViewPrototypeMarginWidth(CardViewPrototype* cell) = 0;
    [[nodiscard]] virtual double cardViewPrototypeMarginHeight(CardViewPrototype* cell) = 0;
    [[nodiscard]] virtual bool shouldAllowActionButtons(CardViewPrototype* cell) = 0;
    virtual void cardViewPrototypeDoubleClick(CardViewPrototype* cell, const QModelIndex& card) = 0;
    virtual void cardViewPrototypeSimpleClick(CardViewPrototype* cell, const QModelIndex& card) = 0;
    // The contextual menu is about to show for that card.
    virtual void cardViewPrototypeRightClick(CardViewPrototype* cell, const QModelIndex& card) = 0;
    virtual void cardViewPrototypeShouldDelete(CardViewPrototype* cell, const QModelIndex& card) = 0;
};

// The cards of an item grid (a list view in icon mode drawn by a ThumbnailCardDelegate): each cell is the card's
// picture with its title below, sized from the delegate's margins; hovering a card shows its favourite button and
// its action button (when the delegate allows them); the favourite button switches the item's favourite flag and
// the action button opens the card's action menu ("Delete"). A favourite shows its marker without hover; in a
// category with its own passcode no marker shows at all.
class CardViewPrototype : public QObject, public CardViewBoxDelegate {
    Q_OBJECT
public:
    using ItemPtr = std::shared_ptr<ItemInterationController>;

    CardViewPrototype(QListView* grid, ThumbnailCardDelegate* cards, CardViewPrototypeDelegate* delegate);
    ~CardViewPrototype() override;

    [[nodiscard]] CardViewPrototypeDelegate* delegate() const { return delegate_; }
    [[nodiscard]] CardViewBox* cardViewBox() const { return box_; }
    [[nodiscard]] QMenu* actionMenu() const { return actionMenu_; }

    // Sizes every cell: the card, the margins on each side, the title strip.
    void setMarginHeight(double marginHeight, double marginWidth);
    // Asks the delegate for the margins again (after the grid's width changed).
    void refreshMargins();
    [[nodiscard]] QSize cellSize() const { return cellSize_; }

    // The card the mouse is over, when hovering may show buttons.
    [[nodiscard]] bool isMouseOver(const QModelIndex& index) const;
    void setIsMouseOver(const QModelIndex& index, bool over);
    [[nodiscard]] bool mustFavoriteButtonBeVisible(const QModelIndex& index) const;
    [[nodiscard]] bool actionButtonVisible(const QModelIndex& index) const { return isMouseOver(index); }

    // The card's "Delete": the delegate decides.
    void deleteCard(const QModelIndex& index);

    // CardViewBoxDelegate
    void simpleClick(const QModelIndex& index) override;
    void doubleClick(const QModelIndex& index) override;
    void rightClick(const QModelIndex& index) override;
    void mouseEntered(const QModelIndex& index) override;
    void mouseExited(const QModelIndex& index) override;
    bool pressInside(const QModelIndex& index, const QPoint& viewportPoint) override;

signals:
    // The action menu is about to open for a card (tests use it instead of the menu's own loop).
    void actionMenuRequested(const QModelIndex& index);

private:
    [[nodiscard]] ItemPtr itemAt(const QModelIndex& index) const;
    void repaint(const QModelIndex& index);
    void openActionMenu(const QModelIndex& index);

    QListView* grid_ = nullptr;
    QPointer<ThumbnailCardDelegate> cards_;
    CardViewPrototypeDelegate* delegate_ = nullptr;
    CardViewBox* box_ = nullptr;
    QMenu* actionMenu_ = nullptr;
    QPersistentModelIndex mouseOver_;
    QPersistentModelIndex menuIndex_;
    QSize cellSize_;
};
