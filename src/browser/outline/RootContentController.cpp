/*
 * Shows the sections and their categories in a tree view and keeps the selected row in step with
 * the application's current category. A selection made by the user goes straight to
 * announceSelection, which stores it in CurrentCategoryManager and then emits categoryDidChange. A
 * refresh runs the other way: it reloads the model, opens the sections and looks up the row of the
 * stored category again. The refreshing_ flag mutes the selection signals in between, so that a
 * half-built outline never overwrites the stored category.
 */
#include "browser/outline/RootContentController.h"

#include "browser/outline/CategoryCellView.h"
#include "browser/outline/CategoryOutlineModel.h"
#include "model/categories/CategoryInteractionController.h"
#include "model/categories/CurrentCategoryManager.h"
#include "model/text/AttributedText.h"
#include "model/text/iconFont.h"
#include "platform/Notifications.h"
#include "shell/toolkit/NSTableCellViewHeader.h"

#include <QHeaderView>
#include <QTreeView>
#include <QVBoxLayout>

RootContentController::RootContentController(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("categoryOutline"));
    model_ = new CategoryOutlineModel(this);
    outlineView_ = new AdvancedOutlineView(this);
    outlineView_->setAdvancedDelegate(this);
    outlineView_->setObjectName(QStringLiteral("outlineView"));
    outlineView_->setModel(model_);
    outlineView_->setItemDelegate(new CategoryCellView(outlineView_));
    outlineView_->setHeaderHidden(true);
    outlineView_->setRootIsDecorated(false);
    // Stops the user from opening or closing a section; expandAll in refreshData still works,
    // because it is a call from code.
    outlineView_->setItemsExpandable(false);
    outlineView_->setIndentation(0);
    outlineView_->setFrameShape(QFrame::NoFrame);
    outlineView_->setSelectionMode(QAbstractItemView::SingleSelection);
    outlineView_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked);
    outlineView_->setUniformRowHeights(false);
    QPalette palette = outlineView_->palette();
    palette.setColor(QPalette::Base, QColor(232, 236, 241));
    outlineView_->setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(outlineView_);
    // Has to follow setModel, which creates the selection model that is connected here.
    connect(outlineView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &RootContentController::selectionChanged);
    refreshObserver_ = NotificationCenter::defaultCenter().addObserver(
        Notifications::RefreshRootContentController, [this](const Notification&) { refreshData(); }, {}, this);
    networkShownObserver_ = NotificationCenter::defaultCenter().addObserver(
        Notifications::NotificationShowMacNetworkIndicator, [this](const Notification&) { networkActive_ = true; }, {},
        this);
    networkHiddenObserver_ = NotificationCenter::defaultCenter().addObserver(
        Notifications::NotificationHideMacNetworkIndicator, [this](const Notification&) { networkActive_ = false; }, {},
        this);
    // Connected after setModel, so the view handles the reset first and drops its old index
    // widgets before the new headers are put in.
    connect(model_, &QAbstractItemModel::modelReset, this, &RootContentController::installSectionHeaders);
    (void)iconFont::ensureFontLoaded(); // the section titles start with a glyph of the icon font
    // Needs the layout made above, since the button bar is added to it.
    installCommands();
}

RootContentController::~RootContentController() = default;

void RootContentController::installSectionHeaders() {
    for (int s = 0; s < model_->sectionCount(); ++s) {
        const QModelIndex section = model_->index(s, 0);
        auto* header = new NSTableCellViewHeader;
        AttributedText title(section.data(CategoryOutlineModel::TitleWithIconRole).toString());
        title.defaultTableSectionHeaderStyleWithIcon(true);
        header->setTitle(title);
        header->setActivityCouldBeShown(section.data(CategoryOutlineModel::ActivityCouldBeShownRole).toBool());
        header->observeNetworkIndicator();
        // A header made while the network is busy has missed the notification that said so, so it
        // takes the state from networkActive_.
        if (networkActive_)
            header->showIndicator();
        // The view owns the header from here on and deletes it when the row's widget is replaced
        // or the view is reset.
        outlineView_->setIndexWidget(section, header);
    }
}

NSTableCellViewHeader* RootContentController::headerOfSection(int sectionRow) const {
    // The cast gives null when the row has no widget or one of another type.
    return qobject_cast<NSTableCellViewHeader*>(outlineView_->indexWidget(model_->index(sectionRow, 0)));
}

// The flag covers the reload and the expansion. It is cleared before the reselection, which sets
// it again for its own change.
void RootContentController::refreshData() {
    refreshing_ = true;
    model_->reload();
    outlineView_->expandAll();
    refreshing_ = false;
    selectTheCurrentCategory();
}

void RootContentController::selectTheCurrentCategory() {
    auto& manager = CurrentCategoryManager::sharedInstance();
    // The lookup goes by key and id, not by object, so it also finds a category whose controller
    // was made anew by the reload. A missing section or category becomes an empty string.
    const QString sectionKey = manager.currentSectionIC() ? manager.currentSectionIC()->sectionKey() : QString();
    const QString categoryId =
        manager.currentCategoryIC() ? manager.currentCategoryIC()->catID().value_or(QString()) : QString();
    QModelIndex found = model_->indexOfCategory(sectionKey, categoryId);
    // A current category outside the outline's rows selects the first category shown, so the selection always
    // stays on a row of the outline.
    for (int s = 0; !found.isValid() && s < model_->sectionCount(); ++s) {
        // A section without categories gives an invalid index here, and the loop goes on to the
        // next section.
        found = model_->index(0, 0, model_->index(s, 0));
    }
    // Mutes selectionChanged, so the change made here is announced once, by the call at the end.
    refreshing_ = true;
    if (found.isValid()) {
        outlineView_->selectionModel()->setCurrentIndex(found, QItemSelectionModel::ClearAndSelect);
    } else {
        outlineView_->selectionModel()->clearSelection();
    }
    refreshing_ = false;
    // Announced even when the row was selected already: a refresh must show the category's items again.
    announceSelection();
}

RootContentController::CategoryPtr RootContentController::currentSelectedCategory() const {
    const QModelIndexList selected = outlineView_->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? nullptr : model_->categoryAt(selected.first());
}

void RootContentController::selectionChanged() {
    if (!refreshing_) {
        announceSelection();
    }
}

void RootContentController::announceSelection() {
    const QModelIndexList selected = outlineView_->selectionModel()->selectedIndexes();
    const CategoryPtr category = selected.isEmpty() ? nullptr : model_->categoryAt(selected.first());
    const auto section = selected.isEmpty() ? nullptr : model_->sectionOf(selected.first());
    // The manager is updated before the signal, so a slot that asks it for the current category
    // gets the new one. Without a selection both category and section are set to null.
    CurrentCategoryManager::setCurrentCategoryICInSectionIC(category, section);
    emit categoryDidChange(category);
}
