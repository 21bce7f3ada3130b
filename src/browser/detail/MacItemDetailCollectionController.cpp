/*
 * Shows one item as a column of faces under a title bar and writes back what was typed. setItemIC
 * stores the item, and refreshData builds one face for each of its sub items, in the same order.
 * Typed values stay in the faces and the title field until forceSaveData copies them into the item
 * and commits it, so they must be saved before the faces are rebuilt. In creation mode the item
 * serves as a template: forceSaveData skips it, and itemPopulatedWithCardContent makes a new item
 * from it instead.
 */
#include "browser/detail/MacItemDetailCollectionController.h"

#include "browser/backgrounds/CardBackgroundChooser.h"
#include "browser/detail/FullSizeCardView.h"
#include "browser/detail/KeyboardManagerItem.h"
#include "browser/detail/SubItemViewPrototype.h"
#include "shell/logic/WindowManager.h"
#include "shell/services/BrowserServices.h"
#include "shell/toolkit/HUDViewController.h"

#include "model/text/StringUtil.h"
#include "platform/AppActivity.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "store/resources/LocaleManager.h"
#include "store/services/ShellServices.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

MacItemDetailCollectionController::MacItemDetailCollectionController(QWidget* parent,
                                                                     std::shared_ptr<AppActivity> activity)
    : QWidget(parent), activity_(activity ? std::move(activity) : AppActivity::shared()) {
    setObjectName(QStringLiteral("MacItemDetailCollectionController"));
    buildViews();
    keyboardManager_ = new KeyboardManagerItem(this);
    keyboardManager_->setCyclingMode(false);
    reportTabEnds();
    statusObserver_ = NotificationCenter::defaultCenter().addObserver(
        Notifications::StatusItemChanged, [this](const Notification&) { mainInformationToolBar_->reloadData(); }, {},
        this);
    // The main door posts this before it takes the keys away: edits are written while they still can be.
    doorObserver_ = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("deleselectAll"),
        [this](const Notification&) {
            dismissLargeType();
            (void)forceSaveData();
        },
        {}, this);
    connect(activity_.get(), &AppActivity::willTerminate, this, [this] { (void)forceSaveData(); });
}

// The large display is made for the window and the chooser has no parent, so both are removed here
// explicitly. The chooser's handler also captures this panel and must not outlive it.
MacItemDetailCollectionController::~MacItemDetailCollectionController() {
    dismissLargeType();
    dropBackgroundChooser();
    // Saving belongs to the owner (it asks before dropping the panel); a destructor cannot tell the user anything.
    if (!isInCreationMode_ && hasChanges())
        QV_WARN(QStringLiteral("A detail panel with unsaved changes was dropped without a save"));
}

void MacItemDetailCollectionController::buildViews() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    toolBar_ = new QWidget(this);
    toolBar_->setObjectName(QStringLiteral("toolBar"));
    toolBar_->setAttribute(Qt::WA_StyledBackground);
    toolBar_->setStyleSheet(QStringLiteral("#toolBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                           "stop:0 #4a78b0, stop:1 #2c5282); } "
                                           "#toolBar QLineEdit#titleText { color: white; background: transparent; }"));
    // The header: the title row, and under it the main-information bar (white on the header's blue).
    auto* header = new QVBoxLayout(toolBar_);
    header->setContentsMargins(4, 8, 4, 2);
    header->setSpacing(2);
    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(8, 0, 8, 0);
    header->addLayout(bar);
    // showTitle switches between the two title fields and reaches this stack as the parent of
    // titleText_, so that field has to stay a direct page of it.
    auto* titles = new QStackedWidget(toolBar_);
    titleText_ = new TextFieldWithContextualMenu(titles);
    titleText_->setObjectName(QStringLiteral("titleText"));
    QFont titleFont = titleText_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    titleText_->setFont(titleFont);
    titleText_->setContextualDataSource(this);
    titleInEditMode_ = new QLineEdit(titles);
    titleInEditMode_->setObjectName(QStringLiteral("titleInEditMode"));
    titleInEditMode_->setFont(titleFont);
    titleInEditMode_->setPlaceholderText(LocaleManager::translate(QStringLiteral("Title")));
    titles->addWidget(titleText_);
    titles->addWidget(titleInEditMode_);
    bar->addWidget(titles, 1);

    actionButton_ = new QToolButton(toolBar_);
    actionButton_->setObjectName(QStringLiteral("actionButton"));
    actionButton_->setText(LocaleManager::translate(QStringLiteral("Actions")));
    actionButton_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(actionButton_);
    menu->setObjectName(QStringLiteral("actionMenu"));
    // Created without a text: validateMenu labels it each time the menu is about to open.
    QAction* favourite = menu->addAction(QString(), this, &MacItemDetailCollectionController::changeFavoriteStatus);
    favourite->setObjectName(QStringLiteral("changeFavoriteStatus"));
    QAction* background = menu->addAction(LocaleManager::translate(QStringLiteral("Change Background…")), this,
                                          &MacItemDetailCollectionController::changeBackground);
    background->setObjectName(QStringLiteral("changeBackground"));
    menu->addSeparator();
    menu->addAction(LocaleManager::translate(QStringLiteral("Copy")), this,
                    &MacItemDetailCollectionController::copyItem)
        ->setObjectName(QStringLiteral("copyItem"));
    menu->addAction(LocaleManager::translate(QStringLiteral("Share…")), this,
                    &MacItemDetailCollectionController::shareItem)
        ->setObjectName(QStringLiteral("shareItem"));
    menu->addAction(LocaleManager::translate(QStringLiteral("Quick Look")), this,
                    &MacItemDetailCollectionController::openQuickLook)
        ->setObjectName(QStringLiteral("openQuickLook"));
    menu->addSeparator();
    menu->addAction(LocaleManager::translate(QStringLiteral("Delete")), this,
                    &MacItemDetailCollectionController::deleteItem)
        ->setObjectName(QStringLiteral("deleteItem"));
    connect(menu, &QMenu::aboutToShow, this, &MacItemDetailCollectionController::validateMenu);
    actionButton_->setMenu(menu);
    bar->addWidget(actionButton_);

    editButton_ = new QPushButton(LocaleManager::translate(QStringLiteral("Edit")), toolBar_);
    editButton_->setObjectName(QStringLiteral("editButton"));
    connect(editButton_, &QPushButton::clicked, this, &MacItemDetailCollectionController::editButtonPressed);
    bar->addWidget(editButton_);
    column->addWidget(toolBar_);

    mainInformationToolBar_ = new RQScopeBar(toolBar_);
    mainInformationToolBar_->setObjectName(QStringLiteral("mainInformationToolBar"));
    mainInformationToolBar_->setDelegate(this);
    header->addWidget(mainInformationToolBar_);

    auto* scrollView = new QScrollArea(this);
    scrollView->setObjectName(QStringLiteral("scrollView"));
    scrollView->setWidgetResizable(true);
    scrollView->setFrameShape(QFrame::NoFrame);
    faceList_ = new QWidget(scrollView);
    faceList_->setObjectName(QStringLiteral("collectionView"));
    faceColumn_ = new QVBoxLayout(faceList_);
    faceColumn_->setContentsMargins(12, 4, 12, 12);
    faceColumn_->addStretch();
    scrollView->setWidget(faceList_);
    column->addWidget(scrollView, 1);
}

void MacItemDetailCollectionController::setItemIC(ItemICPtr item) {
    dismissLargeType();
    // Compared before itemIC_ is overwritten. The same item handed over again keeps its chooser,
    // its observation and its edit mode and is merely redrawn.
    const bool anotherItem = item != itemIC_;
    if (anotherItem) {
        dropBackgroundChooser();
        // The former item may live on elsewhere, and its title changes must no longer reach this
        // panel.
        disconnect(titleObservation_);
    }
    itemIC_ = std::move(item);
    // A title changed elsewhere (renamed on its card in the grid) shows here at once, refitted.
    if (anotherItem && itemIC_) {
        titleObservation_ =
            connect(itemIC_.get(), &ItemInterationController::valueChanged, this, [this](const QString& key) {
                // In edit mode the title field may hold unsaved typing, which showTitle would
                // overwrite.
                if (key == u"title" && !isInEditMode_)
                    showTitle();
            });
    }
    // Edit mode belongs to the item it was entered for (the owner saved that one before handing over another):
    // the next item, or none, is shown for reading. A sheet that edits a template keeps its mode.
    if (anotherItem && isInEditMode_ && !isInCreationMode_) {
        // The flag is set directly because setIsInEditMode would call forceSaveData, and the
        // faces, still those of the previous item, would be dumped into the new one.
        isInEditMode_ = false;
        showEditMode();
    }
    refreshData();
}

// Lets a field outside the panel supply the title: the whole header is hidden and typedTitle reads
// the given field. Passing nullptr brings the header back.
void MacItemDetailCollectionController::setTitleFieldInCreationModeOnly(QLineEdit* field) {
    titleFieldInCreationModeOnly_ = field;
    toolBar_->setVisible(!field);
    reportTabEnds();
}

// Rebuilds the display from the item. The faces are deleted at once, and with them any text not
// saved yet, so it must not run after a failed save. The face at index i belongs to the sub item
// at index i, and the loops that copy typed values rely on that pairing.
void MacItemDetailCollectionController::refreshData() {
    qDeleteAll(faceItems_);
    faceItems_.clear();
    if (itemIC_) {
        for (const SubItemInteractionController& face : itemIC_->subItemICs()) {
            auto* faceItem = new SubItemViewPrototype(faceList_);
            faceItem->setRepresentedObject(face, itemIC_, isInEditMode_);
            // Given as a function so that a search started later uses the title as typed at that
            // moment.
            faceItem->setSearchingTextSource([this] { return typedTitle(); });
            connect(faceItem->cardView(), &FullSizeCardView::largeTypeRequested, this,
                    &MacItemDetailCollectionController::showLargeType);
            // count() includes the stretch: the first face goes to index 0, the second to index 1,
            // and the stretch stays at the end.
            faceColumn_->insertWidget(faceColumn_->count() - 1, faceItem);
            faceItems_.append(faceItem);
        }
    }
    showTitle();
    editButton_->setEnabled(static_cast<bool>(itemIC_));
    actionButton_->setEnabled(static_cast<bool>(itemIC_));
    mainInformationToolBar_->reloadData();
    reportTabEnds();
}

// Resets both title fields and the comparison value shownTitle_ to the item's title, so a typed
// title that was not saved is lost. No item, or an item without a title, gives an empty text.
void MacItemDetailCollectionController::showTitle() {
    const QString title = itemIC_ ? itemIC_->title().value_or(QString()) : QString();
    shownTitle_ = title;
    titleText_->setStringValue(title);
    titleText_->autoadjustToBestSize();
    titleInEditMode_->setText(title);
    auto* titles = qobject_cast<QStackedWidget*>(titleText_->parentWidget());
    titles->setCurrentWidget(isInEditMode_ ? static_cast<QWidget*>(titleInEditMode_) : titleText_);
}

QString MacItemDetailCollectionController::typedTitle() const {
    return titleFieldInCreationModeOnly_ ? titleFieldInCreationModeOnly_->text() : titleInEditMode_->text();
}

// The title counts in edit mode alone and is compared with the one last shown or saved: with
// "Passport" shown and "Passport 2" typed, this returns true. In creation mode only the faces are
// asked.
bool MacItemDetailCollectionController::hasChanges() const {
    if (!itemIC_)
        return false;
    if (isInEditMode_ && !isInCreationMode_ && typedTitle() != shownTitle_)
        return true;
    for (const SubItemViewPrototype* face : faceItems_) {
        if (face->hasChanges())
            return true;
    }
    return false;
}

// Works in stages: find out whether there is anything to write, make sure of the key, copy the
// typed values into the item, commit, then mark the faces as saved. The early returns come before
// markSaved and before shownTitle_ is updated, so after a missing key or a failed write the save
// can be tried again.
MacItemDetailCollectionController::SaveResult MacItemDetailCollectionController::forceSaveData() {
    if (isInCreationMode_)
        return SaveResult::Skipped;
    if (!itemIC_ || itemIC_->informationIsNotAvailable())
        return SaveResult::NothingToSave;
    // What was typed, or a change made on the item itself (its background).
    const bool typed = hasChanges();
    if (!typed && !itemIC_->shouldCommitDataChange())
        return SaveResult::NothingToSave;
    // Checked before anything is copied, so that without the key the typed text stays in the views
    // and is not put into the item.
    if (!itemIC_->isEncryptionKeyAvailable()) {
        ShellServices::instance()->displayWarningWithTitle(
            LocaleManager::translate(QStringLiteral("Your changes could not be saved")),
            LocaleManager::translate(
                QStringLiteral("The key of this item's safe is not available, so your changes cannot be encrypted. "
                               "They stay on screen: open the safe's keys and save again.")));
        return SaveResult::KeyMissing;
    }
    if (typed) {
        const QList<SubItemInteractionController> faces = itemIC_->subItemICs();
        // The double bound stops at the shorter list, should the number of sub items differ from
        // the number of faces built.
        for (int i = 0; i < faces.size() && i < faceItems_.size(); ++i)
            faceItems_[i]->dumpValueInSubItem(faces[i]);
        if (isInEditMode_)
            (void)itemIC_->setTitle(typedTitle());
    }
    SaveResult result = SaveResult::NothingToSave;
    // Asked again because copying the typed values may have changed the answer. If the item still
    // has nothing to commit, the result stays NothingToSave and the faces are marked as saved all
    // the same.
    if (itemIC_->shouldCommitDataChange()) {
        if (!itemIC_->commitChangesWithChangeNotification(true)) {
            ShellServices::instance()->displayWarningWithTitle(
                LocaleManager::translate(QStringLiteral("Your changes could not be saved")),
                LocaleManager::translate(QStringLiteral("The item could not be written.")));
            return SaveResult::Failed;
        }
        result = SaveResult::Saved;
    }
    for (SubItemViewPrototype* face : faceItems_)
        face->markSaved();
    // The saved title becomes the new comparison value, otherwise hasChanges would go on reporting
    // it.
    if (isInEditMode_)
        shownTitle_ = typedTitle();
    return result;
}

// Saves in both directions, but only leaving can be refused: the result is then false, and the
// mode, the faces and the button stay as they are. Asking for the current mode returns true
// without saving.
bool MacItemDetailCollectionController::setIsInEditMode(bool editMode) {
    if (editMode == isInEditMode_)
        return true;
    const SaveResult saved = forceSaveData();
    if (!editMode && (saved == SaveResult::KeyMissing || saved == SaveResult::Failed))
        return false; // leaving would redraw the faces from the item and lose what was typed
    // Set before showTitle and showEditMode, which read it to choose the title field and the
    // button's text.
    isInEditMode_ = editMode;
    for (SubItemViewPrototype* face : faceItems_)
        face->setEditMode(editMode);
    reportTabEnds();
    showTitle();
    showEditMode();
    if (editMode && !titleFieldInCreationModeOnly_)
        titleInEditMode_->setFocus();
    return true;
}

void MacItemDetailCollectionController::showEditMode() {
    editButton_->setText(isInEditMode_ ? LocaleManager::translate(QStringLiteral("Done"))
                                       : LocaleManager::translate(QStringLiteral("Edit")));
    emit editModeChanged(isInEditMode_);
}

// A refusal needs no handling: the button keeps its text because showEditMode was not reached, and
// forceSaveData has already shown the warning.
void MacItemDetailCollectionController::editButtonPressed() {
    (void)setIsInEditMode(!isInEditMode_);
}

// Turns the filled template into an item of the category. The new item gets the typed values face
// by face, paired by position as in forceSaveData, and is returned without being committed here.
// The result is nullptr outside creation mode, without a template or category, or when the item
// could not be made.
ItemICPtr MacItemDetailCollectionController::itemPopulatedWithCardContent(
    const std::shared_ptr<CategoryInteractionController>& category) {
    if (!isInCreationMode_ || !itemIC_ || !category)
        return nullptr;
    ItemICPtr item = ItemInterationController::createNewItemInterationControllerIntoCatIC(category, itemIC_);
    if (!item)
        return nullptr;
    const QList<SubItemInteractionController> faces = item->subItemICs();
    for (int i = 0; i < faces.size() && i < faceItems_.size(); ++i)
        faceItems_[i]->dumpValueInSubItem(faces[i]);
    return item;
}

// Keeps one display at a time by removing the old one first. The new one cleans up after itself:
// willDismiss starts the animated closing, and didDismiss frees it with deleteLater, so it is not
// destroyed in the middle of its own signal.
void MacItemDetailCollectionController::showLargeType(const QString& text) {
    QWidget* over = window();
    dismissLargeType();
    auto* hud = new HUDViewController(over);
    connect(hud, &HUDViewController::willDismiss, hud, [hud] { hud->dismissAnimated(true); });
    connect(hud, &HUDViewController::didDismiss, hud, &QObject::deleteLater);
    hud->displayString(text);
    hud_ = hud;
}

void MacItemDetailCollectionController::dismissLargeType() {
    if (hud_)
        delete hud_.data();
}

void MacItemDetailCollectionController::deleteItem() {
    NotificationCenter::defaultCenter().post(Notifications::deleteSelectedItems);
}

void MacItemDetailCollectionController::copyItem() {
    NotificationCenter::defaultCenter().post(Notifications::copySelectedItems);
}

CardBackgroundChooser* MacItemDetailCollectionController::backgroundChooser() const {
    return backgroundChooser_;
}

QMenu* MacItemDetailCollectionController::actionMenu() const {
    return actionButton_->menu();
}

// The actions are looked up by the object names set in buildViews and used without a null check,
// so a name changed there has to change here too.
void MacItemDetailCollectionController::validateMenu() {
    const QMenu* menu = actionButton_->menu();
    auto* favourite = menu->findChild<QAction*>(QStringLiteral("changeFavoriteStatus"));
    const bool isFavourite = itemIC_ && itemIC_->isFavorite();
    favourite->setText(isFavourite ? LocaleManager::translate(QStringLiteral("Remove from Favorites"))
                                   : LocaleManager::translate(QStringLiteral("Add to Favorites")));
    favourite->setEnabled(itemIC_ && itemIC_->isFavoriteOptionAvailable());
    menu->findChild<QAction*>(QStringLiteral("changeBackground"))
        ->setEnabled(itemIC_ && itemIC_->canBackgroundCardBeModified());
}

void MacItemDetailCollectionController::changeBackground() {
    if (!itemIC_ || !itemIC_->canBackgroundCardBeModified())
        return;
    dropBackgroundChooser();
    // Made without a parent, so dropBackgroundChooser is what frees it. An item that gives no
    // background file starts the chooser with an empty name.
    auto* chooser = new CardBackgroundChooser(itemIC_->getBackgroundImageFile().value_or(QString()));
    chooser->setChangeHandler([this](const QString& fileName) { changeBackgroundTo(fileName); });
    backgroundChooser_ = chooser;
    WindowManager::sharedInstance().showPopoverWithController(chooser, actionButton_, true);
}

void MacItemDetailCollectionController::changeBackgroundTo(const QString& fileName) {
    if (!itemIC_ || !itemIC_->canBackgroundCardBeModified())
        return;
    // The choice is written at once, in reading and in edit mode (what was typed is written with it).
    itemIC_->setCustomBackgoundImageFile(fileName);
    const SaveResult saved = forceSaveData();
    // After a missing key or a failed write the faces are left alone, because rebuilding them
    // would discard what was typed.
    if (saved != SaveResult::KeyMissing && saved != SaveResult::Failed)
        refreshData();
    dropBackgroundChooser();
}

// The popover is closed only if it shows this chooser, since the shared manager may be showing
// another one. deleteLater is needed because changeBackgroundTo gets here from inside the
// chooser's own handler, and an immediate delete would destroy the object whose call is still
// running.
void MacItemDetailCollectionController::dropBackgroundChooser() {
    WindowManager& manager = WindowManager::sharedInstance();
    if (backgroundChooser_ && manager.popoverContent() == backgroundChooser_.data())
        manager.closePopover();
    if (backgroundChooser_)
        backgroundChooser_->deleteLater();
    backgroundChooser_ = nullptr;
}

void MacItemDetailCollectionController::shareItem() {
    NotificationCenter::defaultCenter().post(Notifications::shareSelectedItems);
}

void MacItemDetailCollectionController::openQuickLook() {
    BrowserServices::instance()->togglePreviewPanel();
}

void MacItemDetailCollectionController::changeFavoriteStatus() {
    if (itemIC_)
        itemIC_->setIsFavoriteOnTheFly(!itemIC_->isFavorite());
}

// The Url test comes first, so an identifier that contains both words gets the limit of 50 rather
// than 80. Titles of other identifiers pass unchanged.
QString MacItemDetailCollectionController::stripTitle(const QString& identifier, const QString& title) {
    if (StringUtil::contain(identifier, QStringLiteral("Url")))
        return StringUtil::truncateMiddleFromNbChar(title, 50);
    if (StringUtil::contain(identifier, QStringLiteral("Key")))
        return StringUtil::truncateMiddleFromNbChar(title, 80);
    return title;
}

// The list is empty in creation mode as well as without an item, so a template offers the bar no
// entries.
QStringList MacItemDetailCollectionController::itemIdentifiersForGroup(RQScopeBar*, int) {
    return itemIC_ && !isInCreationMode_ ? itemIC_->mainInformationToolBarIdentifiers() : QStringList();
}

QString MacItemDetailCollectionController::titleOfItem(RQScopeBar*, const QString& identifier, int) {
    return itemIC_ ? stripTitle(identifier, itemIC_->mainInformationTitleForIdentifier(identifier).toString())
                   : QString();
}

QString MacItemDetailCollectionController::tooltipOfItem(RQScopeBar*, const QString& identifier, int) {
    return itemIC_ ? itemIC_->mainInformationTooltipForIdentifier(identifier).toString() : QString();
}

bool MacItemDetailCollectionController::hasActionForItem(RQScopeBar*, const QString& identifier, int) {
    return itemIC_ && itemIC_->mainInformationHasActionForIdentifier(identifier);
}

// The bool is ignored, so the action is executed whether the entry was switched on or off.
void MacItemDetailCollectionController::selectedStateChanged(RQScopeBar*, bool, const QString& identifier, int) {
    if (itemIC_)
        itemIC_->mainInformationExecuteActionForIdentifier(identifier);
}

// The title is read when the entry is chosen, not when it is built, so the copy holds the title
// the item has at that moment.
BVButtonItem MacItemDetailCollectionController::copyButtonFor(TextFieldWithContextualMenu*) {
    return BVButtonItem::itemWithTitle(QStringLiteral("Copy"), [this] {
        if (itemIC_)
            ShellServices::instance()->setContentIntoPasteBoard(itemIC_->title().value_or(QString()));
    });
}
