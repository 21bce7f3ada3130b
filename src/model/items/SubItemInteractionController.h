#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

// One face of an item in the detail panel: the main card (0), the note, address and web face (1) or the second
// face of a two-sided scan (2). It routes what the face's card returns to the right operation of the item.
class SubItemInteractionController {
public:
    enum Type : int { MainCard = 0, NoteCard = 1, SecondFace = 2 };

    // What a face needs of its item controller.
    class Item {
    public:
        virtual ~Item() = default;
        [[nodiscard]] virtual QString contextName() const = 0;
        [[nodiscard]] virtual bool hasFileDocument2() const = 0;
        virtual void setValueForDataContent(const QVariantMap& cardData) = 0;
        virtual void setValueForNoteContent(const QVariantMap& cardData) = 0;
    };

    [[nodiscard]] static SubItemInteractionController subItemRelatedTo(std::shared_ptr<Item> itemIC, int type);
    // The faces of an item: main card, the second face when it has a second document, the note face.
    [[nodiscard]] static QList<SubItemInteractionController> subItemICs(const std::shared_ptr<Item>& itemIC);

    [[nodiscard]] const std::shared_ptr<Item>& itemIC() const { return itemIC_; }
    void setItemIC(std::shared_ptr<Item> itemIC) { itemIC_ = std::move(itemIC); }
    [[nodiscard]] int type() const { return type_; }
    void setType(int type) { type_ = type; }

    [[nodiscard]] bool isMainCard() const { return type_ == MainCard; }
    // A template of the configuration store is shown, as in the new-item sheet.
    [[nodiscard]] bool isInCreationMode() const;
    // A record under review for import is shown.
    [[nodiscard]] bool isInReviewModeForImport() const;
    [[nodiscard]] bool isToolBarVisible() const;
    // Hands the card's data to the item (nothing is committed here); the second face takes none.
    void setValueForDataContent(const QVariantMap& cardData) const;

private:
    int type_ = MainCard;
    std::shared_ptr<Item> itemIC_;
};
