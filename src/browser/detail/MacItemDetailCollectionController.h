#pragma once

#include "browser/detail/TextFieldWithContextualMenu.h"
#include "shell/toolkit/HUDViewController.h"
#include "shell/toolkit/RQScopeBar.h"

#include "model/items/ItemInterationController.h"
#include "platform/NotificationCenter.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class AppActivity;
class CardBackgroundChooser;
class QMenu;
class KeyboardManagerItem;
class CategoryInteractionController;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SubItemViewPrototype;

// The item detail panel: the shown item's title, its main information as a bar of buttons, and its faces as
// full-size cards, read or edited. Edits are written only by an explicit save (leaving edit mode, a save asked by
// the owner before it drops the panel or shows another item, the door closing, quitting) and only when something
// changed; when the item's data key is missing the user is told and the typed values stay on screen.
class MacItemDetailCollectionController : public QWidget,
                                          public RQScopeBar::Delegate,
                                          public TextFieldWithContextualMenu::DataSource {
    Q_OBJECT
public:
    enum class SaveResult {
        Saved,         // written
        NothingToSave, // nothing changed (or no item)
        Skipped,       // creation mode: the owner saves
        KeyMissing,    // changed, but the item cannot be encrypted now: nothing written, the user warned
        Failed,        // the store refused the write
    };

    explicit MacItemDetailCollectionController(QWidget* parent = nullptr,
                                               std::shared_ptr<AppActivity> activity = nullptr);
    ~MacItemDetailCollectionController() override;

    void setItemIC(ItemICPtr item);
    [[nodiscard]] const ItemICPtr& itemIC() const { return itemIC_; }
    void setIsInCreationMode(bool on) { isInCreationMode_ = on; }
    [[nodiscard]] bool isInCreationMode() const { return isInCreationMode_; }
    void setIsInVerticalMode(bool on) { isInVerticalMode_ = on; }
    // In creation mode the owner's title field replaces the panel's own.
    void setTitleFieldInCreationModeOnly(QLineEdit* field);

    // Rebuilds the faces from the item and reloads the main-information bar.
    void refreshData();
    // Enters or leaves edit mode, saving first; false (and still in edit mode) when leaving could not save.
    bool setIsInEditMode(bool editMode);
    [[nodiscard]] bool isInEditMode() const { return isInEditMode_; }
    // Saves the shown item when anything changed.
    SaveResult forceSaveData();
    // Whether the faces or the title differ from what the item holds.
    [[nodiscard]] bool hasChanges() const;
    // Creation mode: a new item in `category` made from the shown template and filled with what the user typed,
    // not yet committed; nullptr when it cannot be made.
    [[nodiscard]] ItemICPtr
    itemPopulatedWithCardContent(const std::shared_ptr<CategoryInteractionController>& category);
    [[nodiscard]] bool isToolBarVisible() const { return !isInCreationMode_; }

    [[nodiscard]] QList<SubItemViewPrototype*> faceItems() const { return faceItems_; }
    [[nodiscard]] RQScopeBar* mainInformationToolBar() const { return mainInformationToolBar_; }
    [[nodiscard]] QPushButton* editButton() const { return editButton_; }
    [[nodiscard]] TextFieldWithContextualMenu* titleText() const { return titleText_; }
    [[nodiscard]] QLineEdit* titleInEditMode() const { return titleInEditMode_; }
    [[nodiscard]] HUDViewController* largeTypeDisplay() const { return hud_; }
    [[nodiscard]] KeyboardManagerItem* keyboardManager() const { return keyboardManager_; }

    // Shows a secret in large letters over the window; a second request replaces the first.
    void showLargeType(const QString& text);
    void editButtonPressed();
    void deleteItem();
    void copyItem();
    void changeFavoriteStatus();
    // Opens the background chooser as a popover under the action button (not for a document item).
    void changeBackground();
    // The chooser's choice: stored and drawn at once.
    void changeBackgroundTo(const QString& fileName);
    void shareItem();
    // Opens or closes the preview of the list's selection.
    void openQuickLook();
    // Titles and enabled states of the action menu for the shown item.
    void validateMenu();
    [[nodiscard]] QMenu* actionMenu() const;
    [[nodiscard]] CardBackgroundChooser* backgroundChooser() const;

    // RQScopeBar::Delegate
    int numberOfGroupsInScopeBar(RQScopeBar*) override { return 1; }
    QStringList itemIdentifiersForGroup(RQScopeBar* bar, int group) override;
    QString labelForGroup(RQScopeBar*, int) override { return {}; }
    // Each button runs an action; nothing is selected when the bar loads.
    int selectionModeForGroup(RQScopeBar*, int) override { return RQScopeBar::MultipleSelection; }
    QString titleOfItem(RQScopeBar* bar, const QString& identifier, int group) override;
    QString tooltipOfItem(RQScopeBar* bar, const QString& identifier, int group) override;
    bool hasActionForItem(RQScopeBar* bar, const QString& identifier, int group) override;
    void selectedStateChanged(RQScopeBar* bar, bool selected, const QString& identifier, int group) override;

    // The title's hover box: copy only.
    BVButtonItem copyButtonFor(TextFieldWithContextualMenu* field) override;
    std::optional<BVButtonItem> showButtonFor(TextFieldWithContextualMenu*) override { return std::nullopt; }

    // The text a main-information button shows: long addresses and keys are shortened in the middle.
    [[nodiscard]] static QString stripTitle(const QString& identifier, const QString& title);

signals:
    void editModeChanged(bool editMode);

private:
    void buildViews();
    void showTitle();
    // The edit button's title follows the mode, and observers are told.
    void showEditMode();
    [[nodiscard]] QString typedTitle() const;
    void dismissLargeType();
    void dropBackgroundChooser();
    // Tells the tab-key links where the title and the cards begin and end now.
    void reportTabEnds();

    ItemICPtr itemIC_;
    QString shownTitle_;
    bool isInCreationMode_ = false;
    bool isInVerticalMode_ = false;
    bool isInEditMode_ = false;
    QPointer<QLineEdit> titleFieldInCreationModeOnly_;
    QList<SubItemViewPrototype*> faceItems_;
    QWidget* toolBar_ = nullptr;
    TextFieldWithContextualMenu* titleText_ = nullptr;
    QLineEdit* titleInEditMode_ = nullptr;
    QPushButton* editButton_ = nullptr;
    QToolButton* actionButton_ = nullptr;
    RQScopeBar* mainInformationToolBar_ = nullptr;
    KeyboardManagerItem* keyboardManager_ = nullptr;
    QWidget* faceList_ = nullptr;
    QVBoxLayout* faceColumn_ = nullptr;
    QPointer<HUDViewController> hud_;
    QPointer<CardBackgroundChooser> backgroundChooser_;
    QMetaObject::Connection titleObservation_;
    std::shared_ptr<AppActivity> activity_;
    NotificationObserver statusObserver_;
    NotificationObserver doorObserver_;
};
