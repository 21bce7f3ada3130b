/*
 * Runs the new-item sheet as two stacked pages: choosing a template, then filling in its card. The
 * chooser's signals keep templateIC_ current, chooseTemplateButtonPressed() builds an editable
 * panel from it, and okButtonPressed() turns that panel into a stored item and announces it.
 * present() opens the sheet only when the application and the current category allow it.
 * closedByAutoLock_ steers closing: while it is set, done() first tries to save a detail page, so
 * the OK, Cancel and reject paths clear it beforehand.
 */
#include "browser/newitem/NewItemCreationWindowController.h"

#include "browser/detail/MacItemDetailCollectionController.h"
#include "browser/newitem/NewItemCreationViewController.h"
#include "shell/logic/WindowManager.h"
#include "shell/main/AppDelegate.h"

#include "model/categories/CategoryInteractionController.h"
#include "model/categories/CurrentCategoryManager.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "store/resources/LocaleManager.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

NewItemCreationWindowController::NewItemCreationWindowController(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("NewItemCreationWindowController"));
    setWindowTitle(LocaleManager::translate(QStringLiteral("New Item")));
    resize(760, 560);
    auto* column = new QVBoxLayout(this);
    pages_ = new QStackedWidget(this);
    column->addWidget(pages_);

    // Page 1: the chooser.
    auto* templateMainView = new QWidget(pages_);
    templateMainView->setObjectName(QStringLiteral("templateMainView"));
    auto* chooser = new QVBoxLayout(templateMainView);
    chooser->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QHBoxLayout;
    auto* title = new QLabel(LocaleManager::translate(QStringLiteral("Choose a template")), templateMainView);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    title->setFont(titleFont);
    heading->addWidget(title, 1);
    templateSearchBar_ = new QLineEdit(templateMainView);
    templateSearchBar_->setObjectName(QStringLiteral("templateSearchBar"));
    templateSearchBar_->setPlaceholderText(LocaleManager::translate(QStringLiteral("Search")));
    templateSearchBar_->setClearButtonEnabled(true);
    templateSearchBar_->setFixedWidth(220);
    heading->addWidget(templateSearchBar_);
    chooser->addLayout(heading);
    templateViewController_ = new NewItemCreationViewController(templateMainView);
    chooser->addWidget(templateViewController_, 1);
    auto* chooserButtons = new QHBoxLayout;
    chooserButtons->addStretch();
    auto* cancelOne = new QPushButton(LocaleManager::translate(QStringLiteral("Cancel")), templateMainView);
    cancelOne->setObjectName(QStringLiteral("cancelButton"));
    chooseTemplateButton_ = new QPushButton(LocaleManager::translate(QStringLiteral("Choose")), templateMainView);
    chooseTemplateButton_->setObjectName(QStringLiteral("chooseTemplateButton"));
    chooseTemplateButton_->setDefault(true);
    chooserButtons->addWidget(cancelOne);
    chooserButtons->addWidget(chooseTemplateButton_);
    chooser->addLayout(chooserButtons);
    pages_->addWidget(templateMainView);

    // Page 2: the template's card in a detail panel, with the title and the favourite box.
    auto* detailMainView = new QWidget(pages_);
    detailMainView->setObjectName(QStringLiteral("detailMainView"));
    auto* detail = new QVBoxLayout(detailMainView);
    detail->setContentsMargins(0, 0, 0, 0);
    auto* titleRow = new QHBoxLayout;
    auto* titleLabel = new QLabel(LocaleManager::translate(QStringLiteral("Title:")), detailMainView);
    titleLabel->setTextFormat(Qt::PlainText);
    titleRow->addWidget(titleLabel);
    detailTitleCard_ = new QLineEdit(detailMainView);
    detailTitleCard_->setObjectName(QStringLiteral("detailTitleCard"));
    titleRow->addWidget(detailTitleCard_, 1);
    detailFavoriteButton_ = new QCheckBox(LocaleManager::translate(QStringLiteral("Favorite")), detailMainView);
    detailFavoriteButton_->setObjectName(QStringLiteral("detailFavoriteButton"));
    titleRow->addWidget(detailFavoriteButton_);
    detail->addLayout(titleRow);
    detailCardPlaceholder_ = new QWidget(detailMainView);
    detailCardPlaceholder_->setObjectName(QStringLiteral("detailCardPlaceholder"));
    // The layout stays empty until a template is chosen; chooseTemplateButtonPressed() fetches it
    // through layout() and adds the panel, so it must exist by then.
    auto* placeholderLayout = new QVBoxLayout(detailCardPlaceholder_);
    placeholderLayout->setContentsMargins(0, 0, 0, 0);
    detail->addWidget(detailCardPlaceholder_, 1);
    auto* detailButtons = new QHBoxLayout;
    auto* previous = new QPushButton(LocaleManager::translate(QStringLiteral("Previous")), detailMainView);
    previous->setObjectName(QStringLiteral("previousButton"));
    detailButtons->addWidget(previous);
    detailButtons->addStretch();
    auto* cancelTwo = new QPushButton(LocaleManager::translate(QStringLiteral("Cancel")), detailMainView);
    cancelTwo->setObjectName(QStringLiteral("cancelButton"));
    okButton_ = new QPushButton(LocaleManager::translate(QStringLiteral("OK")), detailMainView);
    okButton_->setObjectName(QStringLiteral("okButton"));
    detailButtons->addWidget(cancelTwo);
    detailButtons->addWidget(okButton_);
    detail->addLayout(detailButtons);
    pages_->addWidget(detailMainView);

    connect(templateViewController_, &NewItemCreationViewController::couldSelectTemplate, this,
            &NewItemCreationWindowController::setCurrentTemplateIC);
    // An emptied selection arrives as a null template, which also disables the Choose button.
    connect(templateViewController_, &NewItemCreationViewController::cancelSelection, this,
            [this] { setCurrentTemplateIC(nullptr); });
    // A double click takes the same road as selecting a card and pressing Choose. The template is
    // set first because chooseTemplateButtonPressed() reads it from templateIC_.
    connect(templateViewController_, &NewItemCreationViewController::didSelectTemplate, this,
            [this](const ItemICPtr& chosen) {
                setCurrentTemplateIC(chosen);
                chooseTemplateButtonPressed();
            });
    connect(templateSearchBar_, &QLineEdit::textChanged, templateViewController_,
            &NewItemCreationViewController::setSearch);
    connect(chooseTemplateButton_, &QPushButton::clicked, this,
            &NewItemCreationWindowController::chooseTemplateButtonPressed);
    connect(previous, &QPushButton::clicked, this, &NewItemCreationWindowController::previousButtonPressed);
    // The lambda is needed because clicked carries a checked flag. Connected directly, that flag
    // would arrive as byUser, and since this button is not checkable it would be false, so the
    // sheet would save silently and stay open.
    connect(okButton_, &QPushButton::clicked, this, [this] { okButtonPressed(true); });
    connect(cancelOne, &QPushButton::clicked, this, &NewItemCreationWindowController::cancelButtonPressed);
    connect(cancelTwo, &QPushButton::clicked, this, &NewItemCreationWindowController::cancelButtonPressed);

    // Comes after the connections because it emits cancelSelection, and that is what leaves the
    // Choose button disabled at the start.
    templateViewController_->refreshData();
    setLayoutInDetailController(false);
}

NewItemCreationWindowController::~NewItemCreationWindowController() = default;

// Returns true only when the sheet is actually shown. The checks come before anything is built, so
// a refused command leaves the sheets already open alone.
bool NewItemCreationWindowController::present(QWidget* mainWindow) {
    if (!AppDelegate::canExecuteActionWarnInNot())
        return false;
    const CatICPtr category = CurrentCategoryManager::sharedInstance().currentCategoryIC();
    if (!category || category->isItemCreationNotPossible())
        return false;
    auto* sheet = new NewItemCreationWindowController(mainWindow);
    // Deletion is deferred to the event loop, so handlers of the sheet that are still running when
    // it finishes can return first.
    connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
    WindowManager& manager = WindowManager::sharedInstance();
    manager.closeIndependantWindowSheet();
    if (!manager.displaySheet(sheet)) {
        // A sheet that was not displayed will not emit finished, so the connection above would not
        // free it.
        delete sheet;
        return false;
    }
    return true;
}

// Sets the category the new item goes into. With null, or when this is not called,
// okButtonPressed() uses the category that is current at the time of saving.
void NewItemCreationWindowController::setCategory(std::shared_ptr<CategoryInteractionController> category) {
    category_ = std::move(category);
}

// Relies on the order in which the constructor adds the pages: the chooser is index 0, the detail
// page index 1. setLayoutInDetailController() uses the same numbers.
NewItemCreationWindowController::Page NewItemCreationWindowController::page() const {
    return pages_->currentIndex() == 1 ? Page::Detail : Page::Templates;
}

// Keeps the Choose button enabled exactly while there is a template to choose.
void NewItemCreationWindowController::setCurrentTemplateIC(ItemICPtr templateIC) {
    templateIC_ = std::move(templateIC);
    chooseTemplateButton_->setEnabled(static_cast<bool>(templateIC_));
}

void NewItemCreationWindowController::setLayoutInDetailController(bool detail) {
    pages_->setCurrentIndex(detail ? 1 : 0);
    if (detail)
        detailTitleCard_->setFocus();
    else
        templateSearchBar_->setFocus();
}

void NewItemCreationWindowController::chooseTemplateButtonPressed() {
    if (!templateIC_) {
        WindowManager::sharedInstance().displayWarningWithMessage(
            LocaleManager::translate(QStringLiteral("Please choose a template for the new item first.")), this);
        return;
    }
    // The panel of an earlier choice goes first, so the placeholder does not end up with two.
    // Deleting a null pointer does nothing, which covers the first visit.
    delete itemDetailController_.data();
    itemDetailController_ = new MacItemDetailCollectionController(detailCardPlaceholder_);
    itemDetailController_->setItemIC(templateIC_);
    itemDetailController_->setIsInCreationMode(true);
    itemDetailController_->setIsInVerticalMode(true);
    itemDetailController_->setTitleFieldInCreationModeOnly(detailTitleCard_);
    (void)itemDetailController_->setIsInEditMode(true);
    detailCardPlaceholder_->layout()->addWidget(itemDetailController_);
    // Each visit starts from the template's expected title and an unticked box, replacing what was
    // entered before the user went back.
    detailTitleCard_->setText(templateIC_->expectedTitleFromTemplate());
    detailFavoriteButton_->setChecked(false);
    setLayoutInDetailController(true);
}

// Leaves templateIC_ and the grid selection alone, so the same template can be chosen again at
// once. What was typed into the panel is lost with it.
void NewItemCreationWindowController::previousButtonPressed() {
    setLayoutInDetailController(false);
    delete itemDetailController_.data();
}

// Saves the detail page as a new item. byUser is true for the OK button, which also selects the
// item and closes the sheet; done() passes false while the sheet is already closing.
void NewItemCreationWindowController::okButtonPressed(bool byUser) {
    if (!itemDetailController_ || !templateIC_) {
        if (byUser)
            WindowManager::sharedInstance().displayWarningWithMessage(
                LocaleManager::translate(QStringLiteral("Please choose a template for the new item first.")), this);
        return;
    }
    // Cleared before saving so that the closeWindow() at the end cannot lead done() to save a
    // second time. The failure branches set it again.
    closedByAutoLock_ = false;
    // A category given through setCategory() wins over the one current in the browser.
    const CatICPtr category = category_ ? category_ : CurrentCategoryManager::sharedInstance().currentCategoryIC();
    ItemICPtr item = itemDetailController_->itemPopulatedWithCardContent(category);
    if (!item) {
        closedByAutoLock_ = true; // still open: a later forced close keeps the values again
        if (byUser)
            tellNotSaved();
        return;
    }
    (void)item->setTitle(detailTitleCard_->text());
    (void)item->setFavorite(detailFavoriteButton_->isChecked());
    if (!item->commitChangesWithChangeNotification(false)) {
        // Nothing half made stays behind; the sheet keeps what was typed so the user can try again.
        if (item->deleteItem())
            (void)item->commitChangesWithChangeNotification(false);
        closedByAutoLock_ = true;
        tellNotSaved();
        return;
    }
    createdItem_ = item;
    // Tells listeners which category and item changed, each as a list of one. An item without a
    // category sends an empty string in catList.
    NotificationCenter::defaultCenter().post(
        Notifications::changeOnItem, {},
        {{QStringLiteral("catList"), QStringList{item->categoryID().value_or(QString())}},
         {QStringLiteral("itemList"), QStringList{item->itemID()}},
         {QStringLiteral("itemChangeType"), QStringLiteral("itemChangeCreation")}});
    // A forced close skips this part: done() is already running and closes the dialog itself, so
    // calling closeWindow() here would start a second close from inside the first.
    if (byUser) {
        NotificationCenter::defaultCenter().post(QStringLiteral("selectNewObject"), QVariant::fromValue(item));
        closeWindow();
    }
}

void NewItemCreationWindowController::tellNotSaved() {
    WindowManager::sharedInstance().displayWarningWithMessage(
        LocaleManager::translate(
            QStringLiteral("The new item could not be saved. What you typed is still here: please try again.")),
        this);
}

void NewItemCreationWindowController::cancelButtonPressed() {
    // Cleared first, so closing does not save what the user has just discarded.
    closedByAutoLock_ = false;
    closeWindow();
}

// Lets the window manager close the sheet while it is the one on display, so that the manager
// takes part in the closing. Otherwise the base class is called directly, past this class's
// done(). In that case the result is Accepted for Cancel as well as OK, so it does not tell
// whether an item was made; createdItem_ is set only after a successful save.
void NewItemCreationWindowController::closeWindow() {
    WindowManager& manager = WindowManager::sharedInstance();
    if (manager.sheet() == this)
        manager.closeSheet();
    else
        QDialog::done(QDialog::Accepted);
}

void NewItemCreationWindowController::reject() {
    // QDialog::reject() calls the virtual done(), so the flag has to be down before it or Escape
    // would save the item.
    closedByAutoLock_ = false;
    QDialog::reject();
}

// Saves once more when the dialog is closed with the flag still set, and then closes whatever the
// outcome. For example, a close on the detail page runs okButtonPressed(false), which stores and
// announces the item without closing, and QDialog::done() then ends the dialog. On the chooser
// page there is nothing to save.
void NewItemCreationWindowController::done(int result) {
    if (closedByAutoLock_) {
        // Lowered here as well because okButtonPressed() is not reached from the chooser page and
        // can return before clearing it.
        closedByAutoLock_ = false;
        if (page() == Page::Detail)
            okButtonPressed(false);
    }
    QDialog::done(result);
}
