#pragma once

#include "model/items/ItemInterationController.h"

#include <QList>
#include <QWidget>

#include <array>

class FullSizeCardView;
class QLabel;

// What the detail area shows while several items are selected: how many, and a small stack of the last three
// selected items' cards, the last one on top. The cards only show: nothing on them can be clicked, copied or
// edited, and secrets stay masked as on any card in view mode.
class MultipleItemDetailController : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStackSize = 3;

    explicit MultipleItemDetailController(QWidget* parent = nullptr);
    ~MultipleItemDetailController() override;

    // The selected items, in selection order; the count line and the stack follow at once.
    void setItemICs(const QList<ItemICPtr>& items);
    [[nodiscard]] const QList<ItemICPtr>& itemICs() const { return itemICs_; }

    [[nodiscard]] QLabel* titleLabel() const { return titleLabel_; }
    [[nodiscard]] QWidget* cardPlaceHolder() const { return cardPlaceHolder_; }
    [[nodiscard]] FullSizeCardView* card(int slot) const { return cards_.at(slot); }
    // The item card `slot` shows, nullptr when the card is hidden.
    [[nodiscard]] ItemICPtr itemOfCard(int slot) const { return shownItems_.at(slot); }
    // The card slots in stacking order, the bottom one first, hidden cards left out.
    [[nodiscard]] QList<int> visibleSlotsFromBottom() const;

    // Which item index each of the three slots takes for `count` items: item i goes to slot i modulo 3, so each
    // slot keeps the last item with its remainder; -1 for a slot no item reaches.
    [[nodiscard]] static std::array<int, kStackSize> slotItems(int count);

private:
    void createCardStack();

    QList<ItemICPtr> itemICs_;
    QLabel* titleLabel_ = nullptr;
    QWidget* cardPlaceHolder_ = nullptr;
    std::array<FullSizeCardView*, kStackSize> cards_{};
    std::array<ItemICPtr, kStackSize> shownItems_{};
};
