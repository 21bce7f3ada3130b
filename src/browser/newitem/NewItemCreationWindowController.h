#pragma once

#include "browser/detail/MacItemDetailCollectionController.h"

#include "model/items/ItemInterationController.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class CategoryInteractionController;
class NewItemCreationViewController;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// The new-item sheet: page 1 chooses a template, page 2 fills its card in a detail panel; OK makes the item in the
// current category, saves and announces it. Cancel, Escape and the window's close button create nothing. Only a
// close forced from outside (a lock or a wizard closing every modal element) while page 2 is open keeps what was
// typed, as a new item that is saved but not selected.
class NewItemCreationWindowController : public QDialog {
    Q_OBJECT
public:
    enum class Page { Templates, Detail };

    explicit NewItemCreationWindowController(QWidget* parent = nullptr);
    ~NewItemCreationWindowController() override;

    // Opens the sheet over the main window when the safe is open, a category that takes items is current and no
    // modal element is up; answers whether it is shown.
    static bool present(QWidget* mainWindow);

    // The category new items go to; the current category unless set (tests).
    void setCategory(std::shared_ptr<CategoryInteractionController> category);

    [[nodiscard]] Page page() const;
    [[nodiscard]] const ItemICPtr& templateIC() const { return templateIC_; }
    void setCurrentTemplateIC(ItemICPtr templateIC);
    [[nodiscard]] NewItemCreationViewController* templateViewController() const { return templateViewController_; }
    [[nodiscard]] MacItemDetailCollectionController* itemDetailController() const { return itemDetailController_; }
    [[nodiscard]] QPushButton* chooseTemplateButton() const { return chooseTemplateButton_; }
    [[nodiscard]] QPushButton* okButton() const { return okButton_; }
    [[nodiscard]] QLineEdit* detailTitleCard() const { return detailTitleCard_; }
    [[nodiscard]] QCheckBox* detailFavoriteButton() const { return detailFavoriteButton_; }
    [[nodiscard]] QLineEdit* templateSearchBar() const { return templateSearchBar_; }
    [[nodiscard]] const ItemICPtr& createdItem() const { return createdItem_; }

    void chooseTemplateButtonPressed();
    void previousButtonPressed();
    // `byUser`: the user pressed OK (the item is then selected and the sheet closed).
    void okButtonPressed(bool byUser = true);
    void cancelButtonPressed();

    // A close from the user (Escape, the close button) is a Cancel.
    void reject() override;
    // Every end of the sheet passes here; one not asked by OK or Cancel keeps page 2's values.
    void done(int result) override;

private:
    void setLayoutInDetailController(bool detail);
    void closeWindow();
    // The new item could not be made or written: the sheet stays open with what was typed.
    void tellNotSaved();

    QStackedWidget* pages_ = nullptr;
    NewItemCreationViewController* templateViewController_ = nullptr;
    QLineEdit* templateSearchBar_ = nullptr;
    QPushButton* chooseTemplateButton_ = nullptr;
    QWidget* detailCardPlaceholder_ = nullptr;
    QLineEdit* detailTitleCard_ = nullptr;
    QCheckBox* detailFavoriteButton_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPointer<MacItemDetailCollectionController> itemDetailController_;
    ItemICPtr templateIC_;
    ItemICPtr createdItem_;
    std::shared_ptr<CategoryInteractionController> category_;
    bool closedByAutoLock_ = true;
};
