// The outline's commands: its menus, delete, copy and paste of categories, items and files.

#include "browser/outline/CategoryOutlineModel.h"
#include "browser/outline/CategoryPasscodeGate.h"
#include "browser/outline/OutlineBatch.h"
#include "browser/outline/OutlineNotifications.h"
#include "browser/outline/RootContentController.h"

#include "model/categories/CategoryInteractionController.h"
#include "model/categories/CurrentCategoryManager.h"
#include "model/outline/SectionCategoryInteractionController.h"
#include "platform/Motion.h"
#include "platform/Notifications.h"
#include "shell/logic/WindowManager.h"
#include "shell/menus/TooltipManager.h"
#include "shell/toolkit/PasteboardUtil.h"
#include "store/resources/LocaleManager.h"
#include "store/stores/ContextManagement.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

using CategoryPtr = RootContentController::CategoryPtr;
using Action = RootContentController::OutlineAction;

QString tr_(const char* key) {
    return LocaleManager::translate(QString::fromUtf8(key));
}

// A missing category counts as no saved search, so callers may pass the result of an empty
// selection.
bool isSavedSearch(const CategoryPtr& category) {
    return category && category->smartViewType() == CategoryInteractionController::SavedSearch;
}

// A category that is no smart view, or a saved search: what may be edited and deleted.
bool isEditable(const CategoryPtr& category) {
    return category && (!category->isSmartView() || isSavedSearch(category));
}

// Takes our category type off the clipboard, keeping whatever else is there.
void dropCategoriesFromClipboard() {
    PasteboardUtil::removeTypesFromClipboard({CategoryInteractionController::CategoryPasteboardType});
}

} // namespace

// ---- Menus ---------------------------------------------------------------------------------------------------------

RootContentController::MenuItemState RootContentController::validateMenuItem(OutlineAction action,
                                                                             const CategoryPtr& category) {
    // Edit and Get Info are hidden where they do not apply, while Delete stays visible and is
    // greyed out. A saved search shows Edit and an enabled Delete but no Get Info; a built-in
    // smart view shows Get Info and a greyed Delete but no Edit; with no category both Edit and
    // Get Info are gone and Delete is greyed.
    switch (action) {
    case Action::Edit:
        return {isEditable(category), isEditable(category)};
    case Action::GetInfo: {
        const bool builtIn = category && category->isSmartView() && !isSavedSearch(category);
        return {builtIn, builtIn};
    }
    case Action::Delete:
        return {true, isEditable(category)};
    case Action::NewCategory:
    case Action::Copy:
    case Action::Paste:
        break;
    }
    return {true, true};
}

// Runs once, from the constructor: it builds the three menus and the button bar, then subscribes
// to the notifications that start commands from elsewhere.
void RootContentController::installCommands() {
    const auto addAction = [this](QMenu* menu, Action action, const QString& title, const QString& name) {
        QAction* item = menu->addAction(title);
        item->setObjectName(name);
        // updateMenu reads this number back to know which command the item stands for.
        item->setData(int(action));
        // The category is looked up when the item is triggered, not when the menu is built, so the
        // command acts on the row as it is at that moment.
        connect(item, &QAction::triggered, this, [this, menu, action] {
            // The contextual menu acts on the clicked row, the others on the selected row.
            const CategoryPtr category = menu == rightClickMenu_ ? currentClickedCategory() : currentSelectedCategory();
            switch (action) {
            case Action::NewCategory:
                newCategoryLocal();
                break;
            case Action::Edit:
                editCategory(category);
                break;
            case Action::GetInfo:
                getInfo(category);
                break;
            case Action::Delete:
                removeCategoryWithWarningIfNecessary(category);
                break;
            case Action::Copy:
                // Copy and paste take no category from the menu; both work on the selected row.
                copy();
                break;
            case Action::Paste:
                paste();
                break;
            }
        });
    };
    rightClickMenu_ = new QMenu(this);
    rightClickMenu_->setObjectName(QStringLiteral("rightClickMenu"));
    actionMenu_ = new QMenu(this);
    actionMenu_->setObjectName(QStringLiteral("actionMenu"));
    for (QMenu* menu : {rightClickMenu_, actionMenu_}) {
        addAction(menu, Action::NewCategory, tr_("New Category"), QStringLiteral("newCategoryLocal"));
        menu->addSeparator();
        addAction(menu, Action::Edit, tr_("Edit…"), QStringLiteral("editCategory"));
        addAction(menu, Action::GetInfo, tr_("Get Info"), QStringLiteral("getInfo"));
        addAction(menu, Action::Delete, tr_("Delete"), QStringLiteral("deleteCategory"));
    }
    addMenu_ = new QMenu(this);
    addMenu_->setObjectName(QStringLiteral("addMenu"));
    addAction(addMenu_, Action::NewCategory, tr_("New Category"), QStringLiteral("newCategoryLocal"));
    // The action menu is brought up to date just before it opens, because the selection may have
    // changed since the last time. The contextual menu gets the same treatment in
    // showRightClickMenu, once the clicked row is known.
    connect(actionMenu_, &QMenu::aboutToShow, this, [this] { updateMenu(actionMenu_, currentSelectedCategory()); });

    // With this policy the view emits customContextMenuRequested instead of handling the request
    // itself.
    outlineView()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(outlineView(), &QWidget::customContextMenuRequested, this, &RootContentController::showRightClickMenu);

    // The bar under the outline: the add menu and the action menu of the selected row.
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("outlineButtonBar"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(6, 3, 6, 3);
    barLayout->setSpacing(2);
    const auto barButton = [bar](const QString& text, const QString& name, QMenu* menu, const QString& tip) {
        auto* button = new QToolButton(bar);
        button->setObjectName(name);
        button->setText(text);
        button->setToolTip(tip);
        button->setAutoRaise(true);
        button->setMenu(menu);
        // A plain click opens the menu at once, so the button needs no action of its own.
        button->setPopupMode(QToolButton::InstantPopup);
        button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
        button->setFixedSize(28, 24);
        return button;
    };
    barLayout->addWidget(barButton(QStringLiteral("+"), QStringLiteral("addButton"), addMenu_,
                                   TooltipManager::tooltipForAddCategoryButton()));
    barLayout->addWidget(barButton(QStringLiteral("\u2026"), QStringLiteral("actionButton"), actionMenu_,
                                   TooltipManager::tooltipForMoreActionButton()));
    barLayout->addStretch(1);
    // The constructor sets a vertical layout before it calls installCommands, so the bar lands
    // below the outline.
    if (auto* column = qobject_cast<QVBoxLayout*>(layout())) {
        column->addWidget(bar);
    }

    NotificationCenter& center = NotificationCenter::defaultCenter();
    newCategoryObserver_ = center.addObserver(
        Notifications::CreateNewCategory, [this](const Notification&) { newCategoryLocal(); }, {}, this);
    newSmartViewObserver_ = center.addObserver(
        OutlineNotifications::CreateNewSmartView,
        [this](const Notification& notification) { createNewSmartView(notification.object.toBool()); }, {}, this);
    // A copied category does not outlive the session it was copied in.
    lockObserver_ = center.addObserver(
        Notifications::lockTheApplication, [](const Notification&) { dropCategoriesFromClipboard(); }, {}, this);
    installDragAndDrop();
}

// Applies validateMenuItem to the items of one menu for the given category, which may be null.
void RootContentController::updateMenu(QMenu* menu, const CategoryPtr& category) {
    for (QAction* item : menu->actions()) {
        // A separator carries no action number. Its empty data would read as 0, which is
        // NewCategory.
        if (item->isSeparator()) {
            continue;
        }
        const MenuItemState state = validateMenuItem(static_cast<Action>(item->data().toInt()), category);
        item->setVisible(state.visible);
        item->setEnabled(state.enabled);
    }
}

// The clicked index must be stored first, because currentClickedCategory reads it both for
// updateMenu and later, when an item is triggered. The position is in viewport coordinates, as
// indexAt expects. A click below the last row stores an invalid index, and the menu then opens as
// for no category.
void RootContentController::showRightClickMenu(const QPoint& at) {
    setClickedIndex(outlineView()->indexAt(at));
    updateMenu(rightClickMenu_, currentClickedCategory());
    rightClickMenu_->popup(outlineView()->viewport()->mapToGlobal(at));
}

// ---- Rows ----------------------------------------------------------------------------------------------------------

RootContentController::SectionPtr RootContentController::currentSelectedSection() const {
    // A selected row that is no category gives null here, even if the model knows its section.
    // announceSelection differs in this point: it passes on the section of whatever row is
    // selected.
    const QModelIndexList selected = outlineView()->selectionModel()->selectedIndexes();
    return selected.isEmpty() || !model()->categoryAt(selected.first()) ? nullptr
                                                                        : model()->sectionOf(selected.first());
}

// The stored index is persistent: it follows its row when rows move and turns invalid when the
// model is reset, so a stale click yields no category instead of a wrong one.
RootContentController::CategoryPtr RootContentController::currentClickedCategory() const {
    return clickedIndex_.isValid() ? model()->categoryAt(clickedIndex_) : nullptr;
}

// The same test guards removeCategoryWithWarningIfNecessary, so the key and the menu item agree on
// what can be deleted.
bool RootContentController::shouldDelete() {
    return isEditable(currentSelectedCategory());
}

void RootContentController::advancedOutlineViewDidUserDelete(AdvancedOutlineView*) {
    removeCategoryWithWarningIfNecessary(currentSelectedCategory());
}

void RootContentController::copy(QObject*) {
    copy();
}

void RootContentController::paste(QObject*) {
    paste();
}

// Asks for the item list to be reloaded without rebuilding the outline's own rows. The import
// callbacks of pastes and drops end with it.
void RootContentController::refreshCategoryContent() {
    NotificationCenter::defaultCenter().post(OutlineNotifications::refreshCategoryContentData);
}

// Moves the row in the model and nothing else; acceptDropCategory has already moved the category
// in its section by then. The section is found by its key, since the caller may hold another
// object for the same section. A null section or an unknown key changes nothing.
void RootContentController::moveCategoryICAtIndex(int fromIndex, int toIndex, const SectionPtr& section) {
    for (int s = 0; section && s < model()->sectionCount(); ++s) {
        if (model()->sectionAt(s)->sectionKey() == section->sectionKey()) {
            model()->moveCategory(s, fromIndex, toIndex);
            return;
        }
    }
}

// ---- Delete --------------------------------------------------------------------------------------------------------

void RootContentController::removeCategoryWithWarningIfNecessary(const CategoryPtr& category) {
    // Checked again here because the request can come from a key or a menu, and the category can
    // be null or a built-in smart view.
    if (!isEditable(category)) {
        return;
    }
    // The passcode question and the confirmation may be answered after this widget is gone, so
    // both callbacks hold a weak pointer and test it.
    QPointer<RootContentController> self(this);
    // A category locked behind its own passcode is deleted only once that passcode was typed.
    (void)CategoryPasscodeGate::ask(category, outlineView(), [self, category] {
        if (!self) {
            return;
        }
        // The category supplies the text of the question. An empty text means that no confirmation
        // is needed and the deletion goes ahead at once.
        const QString text = category->shouldDeleteCategory();
        if (text.isEmpty()) {
            self->removeCategory(category);
            return;
        }
        // Only the OK button carries a handler that removes the category; Cancel has an empty one,
        // so closing the question that way changes nothing.
        WindowManager::sharedInstance().displayInformation(tr_("Confirmation"), text,
                                                           AlertButton{tr_("OK"),
                                                                       [self, category] {
                                                                           if (self) {
                                                                               self->removeCategory(category);
                                                                           }
                                                                       }},
                                                           AlertButton{tr_("Cancel"), {}}, WindowManager::Warning,
                                                           nullptr, true);
    });
}

// Deletes without asking; the questions belong to removeCategoryWithWarningIfNecessary. The
// neighbour is worked out while the category still exists, and the previous selection is kept so
// that a failed deletion can be undone in the manager.
void RootContentController::removeCategory(const CategoryPtr& category) {
    if (!category) {
        return;
    }
    // The neighbour becomes current first, so that the list never shows a category that is going away.
    const CategoryPtr neighbour =
        SectionCategoryInteractionController::closestCategoryFromCategoryICorFavorite(category);
    const SectionPtr neighbourSection =
        SectionCategoryInteractionController::closestSectionContainingCategoryICorFavorite(category);
    CurrentCategoryManager& manager = CurrentCategoryManager::sharedInstance();
    const CategoryPtr previous = manager.currentCategoryIC();
    const SectionPtr previousSection = manager.currentSectionIC();
    CurrentCategoryManager::setCurrentCategoryICInSectionIC(neighbour, neighbourSection);
    if (!category->deleteCatWithDBCommit(true, true)) {
        // Nothing was deleted: the selection stays where it was and the user is told.
        CurrentCategoryManager::setCurrentCategoryICInSectionIC(previous, previousSection);
        // Comes after the previous category was put back, because refreshData selects whatever the
        // manager holds at that moment.
        refreshData();
        WindowManager::sharedInstance().displayWarningWithMessage(
            tr_("The category could not be deleted. Its cards are unchanged."));
        return;
    }
    // Rebuilds the rows without the deleted category and selects the neighbour that was made
    // current above.
    refreshData();
}

// ---- Copy and paste ------------------------------------------------------------------------------------------------

void RootContentController::copy() {
    const CategoryPtr category = currentSelectedCategory();
    // Smart views are not copied, and the clipboard keeps its content in that case.
    if (!category || category->isSmartView()) {
        return;
    }
    auto* mimeData = new QMimeData;
    mimeData->setData(CategoryInteractionController::CategoryPasteboardType,
                      CategoryInteractionController::pasteboardDataForCategories({category}));
    // The clipboard takes ownership of the mime data, so it must not be deleted or reused here.
    QGuiApplication::clipboard()->setMimeData(mimeData);
}

// Handles one kind of content per paste, and the order of the tests decides which: categories win
// over items, and items win over files. Anything else is ignored.
void RootContentController::paste() {
    const QMimeData* mimeData = QGuiApplication::clipboard()->mimeData();
    if (OutlinePasteboard::hasCategories(mimeData)) {
        pasteCategory(mimeData);
    } else if (OutlinePasteboard::hasItems(mimeData)) {
        pasteItems(mimeData);
    } else if (OutlinePasteboard::hasFiles(mimeData)) {
        pasteURLs(mimeData);
    }
}

// Pastes after the selected category, or at the end when none is selected. With a smart view
// selected nothing happens, since a category cannot be placed among smart views.
void RootContentController::pasteCategory(const QMimeData* mimeData) {
    const CategoryPtr selected = currentSelectedCategory();
    if (selected && selected->isSmartView()) {
        return;
    }
    const QList<CategoryPtr> categories = OutlinePasteboard::categories(mimeData);
    // The clipboard said it holds categories, but none of them could be turned into a category
    // here, so the user is told instead of seeing nothing happen.
    if (categories.isEmpty()) {
        WindowManager::sharedInstance().displayWarningWithMessage(
            tr_("The copied category is not available in this safe."));
        return;
    }
    QPointer<RootContentController> self(this);
    OutlineBatch::start(window(), 0, [self, categories, selected](OutlineBatch* batch) {
        if (!self) {
            // The batch has been started by now and has to be finished even though there is no
            // outline left to paste into.
            batch->finish();
            return;
        }
        self->pasteNextCategory(categories, selected, batch);
    });
}

// Pastes the first remaining category and calls itself from the completion callback, so the
// categories are created one after another. Each pasted category becomes the anchor of the next,
// which keeps the copied order: with A selected and X and Y copied, X goes after A and Y after X,
// giving A, X, Y.
void RootContentController::pasteNextCategory(QList<CategoryPtr> remaining, CategoryPtr anchor, QObject* batchObject) {
    auto* batch = static_cast<OutlineBatch*>(batchObject);
    if (remaining.isEmpty()) {
        // The batch ends with its last paste, never with the first.
        batch->finish();
        // One refresh for the whole run, after the last category is in place.
        refreshData();
        return;
    }
    const CategoryPtr source = remaining.takeFirst();
    QPointer<RootContentController> self(this);
    // Taken before the creation starts, so the callback works with the section that was selected
    // at this point even if the selection changes meanwhile.
    const SectionPtr section = currentSelectedSection();
    ContextManagement::sharedInstance().createCategory(
        source->coreDataCategory(), 0, 1, source->context(),
        [self, remaining, anchor, section, batch](const ManagedObjectPtr& created, bool ok) {
            // After a failure the anchor stays as it was, so the next category goes after the last
            // one that was placed.
            CategoryPtr next = anchor;
            if (ok && created) {
                const CategoryPtr pasted = CategoryInteractionController::CategoryInteractionControllerWithCat(created);
                if (pasted) {
                    // Right after the anchor: between it and the row that follows it, or last when none does.
                    CategoryPtr following;
                    const QList<CategoryPtr> shown =
                        (section ? *section
                                 : SectionCategoryInteractionController(
                                       SectionCategoryInteractionController::CatSectionLocalName))
                            .categorieICs();
                    // Looks for the anchor by id. Without an anchor the loop does not run, and the
                    // category is given the highest order further down.
                    for (qsizetype i = 0; anchor && i < shown.size(); ++i) {
                        if (shown.at(i)->catID() == anchor->catID()) {
                            for (qsizetype j = i + 1; j < shown.size() && !following; ++j) {
                                // The new category may already be in the list and must not count
                                // as its own successor. With the list A, P, B, the anchor A and
                                // the pasted category P, the search skips P and stops at B.
                                if (shown.at(j)->catID() != pasted->catID()) {
                                    following = shown.at(j);
                                }
                            }
                            break;
                        }
                    }
                    if (anchor) {
                        pasted->reorderWithPreviousItemIC(anchor, following);
                    } else {
                        // One more than the highest order in use puts the category last: with a
                        // maximum of 7 it gets 8.
                        pasted->setCatOrder(CategoryInteractionController::maxCategoryOrder() + 1.0);
                    }
                    (void)pasted->commitChangesWithChangeNotification(false);
                    (void)pasted->saveCatFile();
                    next = pasted;
                }
            } else {
                // The user is told, but the run goes on, and the remaining categories are still
                // tried.
                WindowManager::sharedInstance().displayWarningWithMessage(
                    tr_("The category could not be pasted. Nothing was changed."));
            }
            // Without the outline the rest of the categories is dropped, but the batch still has
            // to be closed.
            if (!self) {
                batch->finish();
                return;
            }
            self->pasteNextCategory(remaining, next, batch);
        });
}

// Imports copied items into the selected category. A missing target or a smart view is answered
// with a message, while a category still locked behind its passcode ends the paste silently.
void RootContentController::pasteItems(const QMimeData* mimeData) {
    const QList<ItemICPtr> items = OutlinePasteboard::items(mimeData);
    if (items.isEmpty()) {
        return;
    }
    const CategoryPtr target = currentSelectedCategory();
    if (!target || target->isSmartView()) {
        WindowManager::sharedInstance().displayWarningWithMessage(tr_("Items cannot be copied in this category"));
        return;
    }
    if (CategoryPasscodeGate::isLockedProtected(target)) {
        return;
    }
    QPointer<RootContentController> self(this);
    OutlineBatch::start(window(), Motion::durationMs(1000), [self, target, items](OutlineBatch* batch) {
        // The second argument is true for a paste and false for a drop in acceptDropItem, whose
        // failure message speaks of moved cards instead of copied ones.
        target->importItems(items, true, [self, batch](bool success) {
            // Reloads the list after a failure too, because some of the cards may have been copied
            // before it.
            if (self) {
                self->refreshCategoryContent();
            }
            // Finished on both outcomes and before the warning is shown, so the message does not
            // appear while the batch is still open.
            batch->finish();
            if (!success) {
                WindowManager::sharedInstance().displayWarningWithMessage(
                    tr_("Some cards could not be copied. The cards that were not copied are unchanged."));
            }
        });
    });
}

// Imports local files into the selected category. When there is nothing to import or no category
// that can take it, the paste ends without a message.
void RootContentController::pasteURLs(const QMimeData* mimeData) {
    const QStringList paths = OutlinePasteboard::localFiles(mimeData);
    const CategoryPtr target = currentSelectedCategory();
    if (paths.isEmpty() || !target || target->isSmartView() || CategoryPasscodeGate::isLockedProtected(target)) {
        return;
    }
    QPointer<RootContentController> self(this);
    target->importFiles(paths, 0, [self](bool success, const QString& errorMessage) {
        // The error is shown even if the outline is gone by then; only the reload of the list
        // needs it.
        if (!success) {
            WindowManager::sharedInstance().displayWarningWithMessage(errorMessage);
        } else if (self) {
            self->refreshCategoryContent();
        }
    });
}
