#pragma once

#include "platform/NotificationCenter.h"
#include "shell/toolkit/AdvancedOutlineView.h"

#include <QPersistentModelIndex>
#include <QWidget>

#include <memory>

class CategoryDetailWindowController;
class CategoryInteractionController;
class CategoryOutlineModel;
class NSTableCellViewHeader;
class QMenu;
class QMimeData;
class SectionCategoryInteractionController;

// The left column of the main window: the sections of the safe with their categories and smart views. Selecting
// a category makes it the application's current one and announces it; every refresh shows all sections open and
// selects the current category again.
class RootContentController : public QWidget, public AdvancedOutlineViewDelegate {
    Q_OBJECT
public:
    using CategoryPtr = std::shared_ptr<CategoryInteractionController>;

    explicit RootContentController(QWidget* parent = nullptr);
    ~RootContentController() override;

    [[nodiscard]] CategoryOutlineModel* model() const { return model_; }
    [[nodiscard]] AdvancedOutlineView* outlineView() const { return outlineView_; }

    void refreshData();
    void selectTheCurrentCategory();
    [[nodiscard]] CategoryPtr currentSelectedCategory() const;
    // The header view of a section row (nothing for another row).
    [[nodiscard]] NSTableCellViewHeader* headerOfSection(int sectionRow) const;

    // The right arrow is taken and does nothing: it never expands or collapses a section.
    bool advancedOutlineViewDidUserDeleteRightKeyPressed(QKeyEvent*) override { return true; }

signals:
    // The selected category changed; nothing when no category row is selected.
    void categoryDidChange(const std::shared_ptr<CategoryInteractionController>& category);

private:
    void selectionChanged();
    void announceSelection();

    // Gives every section row its header view, which follows synchronisation's activity from then on.
    void installSectionHeaders();

    CategoryOutlineModel* model_ = nullptr;
    AdvancedOutlineView* outlineView_ = nullptr;
    bool refreshing_ = false;
    NotificationObserver refreshObserver_;
    // Whether synchronisation was last said to be at work, so a header made later starts in the same state.
    bool networkActive_ = false;
    NotificationObserver networkShownObserver_;
    NotificationObserver networkHiddenObserver_;

    // ---- Commands, the category editor's flows and drag and drop (RootContentControllerCommands.cpp,
    // RootContentControllerEditor.cpp, RootContentControllerDrop.cpp) ----------------------------------------------
public:
    using SectionPtr = std::shared_ptr<SectionCategoryInteractionController>;
    enum class OutlineAction { NewCategory, Edit, GetInfo, Delete, Copy, Paste };
    struct MenuItemState {
        bool visible = true;
        bool enabled = true;
    };
    // What a command shows for a row's category (nothing: no category row).
    [[nodiscard]] static MenuItemState validateMenuItem(OutlineAction action, const CategoryPtr& category);
    [[nodiscard]] SectionPtr currentSelectedSection() const;
    // The category of the row of the last contextual click; nothing when that row is no category.
    [[nodiscard]] CategoryPtr currentClickedCategory() const;
    void setClickedIndex(const QModelIndex& index) { clickedIndex_ = index; }
    // The outline's keys and commands: delete asks first, copy and paste go to the category commands.
    [[nodiscard]] bool shouldDelete() override;
    void advancedOutlineViewDidUserDelete(AdvancedOutlineView* outline) override;
    void copy(QObject* sender) override;
    void paste(QObject* sender) override;
    [[nodiscard]] QMenu* rightClickMenu() const { return rightClickMenu_; }
    [[nodiscard]] QMenu* addMenu() const { return addMenu_; }
    [[nodiscard]] QMenu* actionMenu() const { return actionMenu_; }

    void newCategoryLocal();
    // Opens the editor that fits the row: a saved search editable, a built-in smart view read only, a category
    // in the category editor (after its own passcode when it is locked).
    void editCategory(const CategoryPtr& category);
    void getInfo(const CategoryPtr& category);
    void removeCategoryWithWarningIfNecessary(const CategoryPtr& category);
    void removeCategory(const CategoryPtr& category);
    void copy();
    void paste();
    void pasteCategory(const QMimeData* mimeData);
    void pasteItems(const QMimeData* mimeData);
    void pasteURLs(const QMimeData* mimeData);
    void refreshCategoryContent();
    void moveCategoryICAtIndex(int fromIndex, int toIndex, const SectionPtr& section);

    void createNewCategoryForSectionName(const QString& sectionKey);
    void editCategoryIC(const CategoryPtr& category);
    void editSmartView(const CategoryPtr& smartView, bool locked);
    void createNewSmartView(bool limitedToCurrentCategory);
    // The editor on screen, if any.
    [[nodiscard]] CategoryDetailWindowController* categoryEditor() const;

    // Drops: `parent` is the row dropped onto (invalid: the top level) and `childIndex` the place between its
    // children (-1: onto the row itself).
    [[nodiscard]] bool validateDrop(const QMimeData* mimeData, const QModelIndex& parent, int childIndex) const;
    bool acceptDrop(const QMimeData* mimeData, const QModelIndex& parent, int childIndex);
    // The category dragged from this outline and its section (set for the time of a drag).
    void setDraggedCategory(const CategoryPtr& category, const SectionPtr& section);
    [[nodiscard]] const CategoryPtr& draggedCategory() const { return dragguedCategory_; }

private:
    void installCommands();
    void installDragAndDrop();
    void showRightClickMenu(const QPoint& at);
    void updateMenu(QMenu* menu, const CategoryPtr& category);
    void presentEditor(CategoryDetailWindowController* editor);
    bool acceptDropItem(const QMimeData* mimeData, const CategoryPtr& target);
    bool acceptDropCategory(const QModelIndex& parent, int childIndex);
    bool acceptDropExternalItemItemsInformation(const QMimeData* mimeData, const CategoryPtr& target);
    void pasteNextCategory(QList<CategoryPtr> remaining, CategoryPtr anchor, QObject* sheet);

    QPersistentModelIndex clickedIndex_;
    CategoryPtr dragguedCategory_;
    SectionPtr draggedSection_;
    QMenu* rightClickMenu_ = nullptr;
    QMenu* addMenu_ = nullptr;
    QMenu* actionMenu_ = nullptr;
    NotificationObserver newCategoryObserver_;
    NotificationObserver newSmartViewObserver_;
    NotificationObserver lockObserver_;
};
