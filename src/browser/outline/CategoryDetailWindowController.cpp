/*
 * Runs one dialog for two kinds of record by moving values between the public fields and the
 * widgets. The opener sets the fields, then calls windowDidLoad, which loads the widgets and hides
 * those the kind does not use. Done copies the widgets back into the fields, closes the sheet and
 * then calls the done block; Cancel calls its block without copying. The icon chooser and the
 * passcode keypad are popovers that answer through the delegate methods changeIconTo and
 * keyboardInputDidKeyPassword. The ending_ flag lets just the first Done or Cancel take effect.
 */
#include "browser/outline/CategoryDetailWindowController.h"

#include "browser/outline/CategoryPasscodeGate.h"
#include "model/categories/CategoryInteractionController.h"
#include "platform/Log.h"
#include "shell/keypads/KeyboardInputViewController.h"
#include "shell/logic/WindowManager.h"
#include "shell/translation/ViewTranslation.h"
#include "store/files/iOSMacImage.h"
#include "store/resources/LocaleManager.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObject.h"
#include "store/stores/ContextObjectFactory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kIconSide = 64;

// Inside the class a plain tr would resolve to QObject::tr and Qt's own translators; this name
// reaches LocaleManager instead.
QString tr_(const char* key) {
    return LocaleManager::translate(QString::fromUtf8(key));
}

// loadData asks this twice: to leave out cloud stores that are not in synch, and to decide which
// store is preselected.
bool isCloudStoreName(const QString& name) {
    return ContextObjectFactory::isDropboxName(name) || ContextObjectFactory::isICloudName(name);
}

// A label whose text is user data: shown as it stands, never as markup.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // By default QLabel guesses the format and would render text that looks like HTML.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// Builds the widgets of both kinds, because isForCategory is set by the opener only after
// construction; adaptWindowForCategoryOrSmartView later hides the ones not needed. The fixed
// English labels are placeholders until windowDidLoad passes mainView_ to the translation.
CategoryDetailWindowController::CategoryDetailWindowController(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CategoryDetailWindowController"));
    setWindowTitle(tr_("Category"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 16);
    outer->setSpacing(16);
    mainView_ = new QWidget(this);
    mainView_->setObjectName(QStringLiteral("mainView"));
    auto* top = new QHBoxLayout(mainView_);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(18);

    auto* iconColumn = new QVBoxLayout;
    iconColumn->setSpacing(6);
    iconView_ = new QLabel(mainView_);
    iconView_->setObjectName(QStringLiteral("iconView"));
    iconView_->setFixedSize(kIconSide + 16, kIconSide + 16);
    iconView_->setAlignment(Qt::AlignCenter);
    iconView_->setFrameShape(QFrame::StyledPanel);
    iconButton_ = new QToolButton(mainView_);
    iconButton_->setObjectName(QStringLiteral("iconButton"));
    iconButton_->setText(QStringLiteral("Change Icon…"));
    iconButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    iconButton_->setMinimumWidth(kIconSide + 16);
    iconColumn->addWidget(iconView_, 0, Qt::AlignHCenter);
    iconColumn->addWidget(iconButton_, 0, Qt::AlignHCenter);
    iconColumn->addStretch(1);
    top->addLayout(iconColumn);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(10);
    titleLabel_ = new QLabel(QStringLiteral("Title"), mainView_);
    titleTextField_ = new QLineEdit(mainView_);
    titleTextField_->setObjectName(QStringLiteral("titleTextField"));
    titleTextField_->setMinimumWidth(280);
    form->addRow(titleLabel_, titleTextField_);
    categoryDescriptionLabel_ = new QLabel(QStringLiteral("Description"), mainView_);
    detailTextField_ = new QLineEdit(mainView_);
    detailTextField_->setObjectName(QStringLiteral("detailTextField"));
    form->addRow(categoryDescriptionLabel_, detailTextField_);
    smartviewSearchTextLabel_ = new QLabel(QStringLiteral("Search"), mainView_);
    smartviewSearchTextField_ = new QLineEdit(mainView_);
    smartviewSearchTextField_->setObjectName(QStringLiteral("smartviewSearchTextField"));
    form->addRow(smartviewSearchTextLabel_, smartviewSearchTextField_);
    // A plain label because loadData may put a category's name, which is user text, into it.
    searchInLabel_ = plainLabel(QString(), mainView_);
    searchInLabel_->setObjectName(QStringLiteral("searchInLabel"));
    searchInLabel_->setEnabled(false);
    form->addRow(QString(), searchInLabel_);
    storedInLabel_ = new QLabel(QStringLiteral("Stored in"), mainView_);
    syncPopUpButton_ = new QComboBox(mainView_);
    syncPopUpButton_->setObjectName(QStringLiteral("syncPopUpButton"));
    form->addRow(storedInLabel_, syncPopUpButton_);
    doubleProtectedButton_ = new QCheckBox(QStringLiteral("Protect with its own passcode"), mainView_);
    doubleProtectedButton_->setObjectName(QStringLiteral("doubleProtectedButton"));
    form->addRow(QString(), doubleProtectedButton_);
    top->addLayout(form, 1);
    outer->addWidget(mainView_);

    auto* buttons = new QDialogButtonBox(this);
    doneButton_ = buttons->addButton(QStringLiteral("Done"), QDialogButtonBox::AcceptRole);
    doneButton_->setObjectName(QStringLiteral("DoneButton"));
    doneButton_->setDefault(true);
    cancelButton_ = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancelButton_->setObjectName(QStringLiteral("CancelButton"));
    outer->addWidget(buttons);

    connect(doneButton_, &QPushButton::clicked, this, &CategoryDetailWindowController::doneButtonPressed);
    connect(cancelButton_, &QPushButton::clicked, this, &CategoryDetailWindowController::cancelButtonPressed);
    connect(iconButton_, &QToolButton::clicked, this, &CategoryDetailWindowController::iconButtonPressed);
    // The clicked signal comes from the user's action and not from setChecked(), so loadData and
    // the passcode handlers can set the box without starting the passcode question again.
    connect(doubleProtectedButton_, &QCheckBox::clicked, this,
            &CategoryDetailWindowController::doubleProctectionValueChanged);
}

// The popover contents have this dialog as their delegate, so they must not outlive it. The
// QPointers turn null when the object was destroyed elsewhere, which rules out a second delete.
CategoryDetailWindowController::~CategoryDetailWindowController() {
    if (keypad_) {
        delete keypad_.data();
    }
    if (iconChooser_) {
        delete iconChooser_.data();
    }
}

// The guard matters because a second run would load the fields again over what the user has typed.
void CategoryDetailWindowController::windowDidLoad() {
    if (loaded_) {
        return;
    }
    loaded_ = true;
    // Comes before loadData, so the translation meets the fixed labels and not the user's own
    // text.
    ViewTranslation::translateView(mainView_);
    // The button box belongs to the dialog and not to mainView_, so its two texts are set
    // separately.
    doneButton_->setText(tr_("Done"));
    cancelButton_->setText(tr_("Cancel"));
    loadData();
    adaptWindowForCategoryOrSmartView();
    titleTextField_->setFocus();
}

void CategoryDetailWindowController::showIcon(const QImage& image) {
    if (image.isNull()) {
        iconView_->clear();
        return;
    }
    // The image is scaled in device pixels and then marked with the ratio: at ratio 2 it becomes
    // at most 128 px wide and still shows as 64.
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap = QPixmap::fromImage(
        image.scaled(QSize(kIconSide, kIconSide) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    iconView_->setPixmap(pixmap);
}

// Prefers what the edited record holds and falls back to the opener's fields where the record is
// missing or its text is empty. The same fields therefore serve as defaults for a new entry.
void CategoryDetailWindowController::loadData() {
    contextToDisplay_.clear();
    const QString name = catIC ? catIC->localizedName().value_or(QString()) : QString();
    titleTextField_->setText(name.isEmpty() ? catTitle : name);
    if (catIC && !catIC->iconName().value_or(QString()).isEmpty()) {
        // Kept in the field as well, so the icon chooser starts from this icon and the done block
        // reads it even if the user never changes it.
        catIconFile = *catIC->iconName();
        showIcon(catIC->iconImage());
    } else {
        showIcon(iOSMacImage::imageNamed(catIconFile));
    }

    if (!isForCategory) {
        // The record is null while creating; the stored texts are then empty, so the search text
        // comes from smartViewSearchText.
        const auto record = catIC ? catIC->coreDataCategory() : nullptr;
        const QString stored = record ? record->stringValue(QStringLiteral("search_text")) : QString();
        smartviewSearchTextField_->setText(stored.isEmpty() ? smartViewSearchText : stored);
        const QString bound = record ? record->stringValue(QStringLiteral("catID_search")) : QString();
        QString boundName;
        if (!bound.isEmpty()) {
            // The record holds only the id of the category it searches in, so the readable name is
            // looked up here; the scan ends at the first record with that id.
            for (const ManagedObjectPtr& category : ContextManagement::sharedInstance().getAllCategories()) {
                if (category->stringValue(QStringLiteral("categoryId")) == bound) {
                    if (const auto controller =
                            CategoryInteractionController::CategoryInteractionControllerWithCat(category))
                        boundName = controller->localizedName().value_or(QString());
                    break;
                }
            }
        }
        // Multi-argument form: a "%1" inside the category name is never substituted again.
        searchInLabel_->setText(
            bound.isEmpty()
                ? tr_("Search in \"All\" category")
                : tr_("Search in \"%@\"").replace(QStringLiteral("%@"), QStringLiteral("%1")).arg(boundName));
        return;
    }

    const QString description = catIC ? catIC->localizedDescription() : QString();
    detailTextField_->setText(description.isEmpty() ? catDetail : description);
    doubleProtectedButton_->setChecked(catIC ? catIC->isDoubleProtected() : catDoubleProtection);

    syncPopUpButton_->clear();
    for (const ContextObjectPtr& store : ContextManagement::sharedInstance().userAvailableFileContext()) {
        // Stores with a cloud name are offered only while in synch; other stores are offered
        // regardless.
        if (!store || (isCloudStoreName(store->name()) && !store->isInSynch())) {
            continue;
        }
        // The entry shows the display name but carries the store's name as data, which dumpData
        // returns as contextID. The store is appended to contextToDisplay_ in the same pass, so
        // entry 2 of the box is also element 2 of the list.
        syncPopUpButton_->addItem(store->displayName(), store->name());
        contextToDisplay_.append(store);
    }
    int selected = -1;
    if (catIC) {
        const ContextObjectPtr store = catIC->context();
        // While editing, the category's own store is preselected only if it is a cloud store in
        // synch; otherwise the default store is looked up. The search goes by the name held as
        // entry data.
        const bool cloudInSynch = store && isCloudStoreName(store->name()) && store->isInSynch();
        const QString wanted = cloudInSynch ? store->name() : ContextObjectFactory::defaultName();
        selected = syncPopUpButton_->findData(wanted);
    } else {
        // A new category has no store yet, so the opener's catContext is matched against the
        // visible display names.
        selected = syncPopUpButton_->findText(catContext);
    }
    // Both searches give -1 when nothing matches; the first entry is then taken.
    syncPopUpButton_->setCurrentIndex(selected >= 0 ? selected : 0);
}

void CategoryDetailWindowController::adaptWindowForCategoryOrSmartView() {
    setWindowTitle(isForCategory ? tr_("Category") : tr_("Saved Search"));
    if (isForCategory) {
        smartviewSearchTextLabel_->hide();
        smartviewSearchTextField_->hide();
        searchInLabel_->hide();
    } else {
        categoryDescriptionLabel_->hide();
        detailTextField_->hide();
        doubleProtectedButton_->hide();
        storedInLabel_->hide();
        syncPopUpButton_->hide();
        // A new saved search has no record that could name a category to search in, so the hint
        // line goes too.
        if (!catIC) {
            searchInLabel_->hide();
        }
        // Locks the title, the search text and the icon; Done and Cancel keep working.
        if (locked) {
            titleTextField_->setEnabled(false);
            smartviewSearchTextField_->setEnabled(false);
            iconButton_->setEnabled(false);
        }
    }
    // The hidden rows give their room back: the sheet is as tall as what it shows.
    if (auto* form = mainView_->findChild<QFormLayout*>()) {
        for (int row = 0; row < form->rowCount(); ++row) {
            const QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
            if (field && field->widget()) {
                // Tests isHidden(), which reports an explicit hide(), because isVisible() would be
                // false for every field while the dialog itself is not yet shown. The whole row
                // follows its field, label included, so the spacing closes up.
                form->setRowVisible(row, !field->widget()->isHidden());
            }
        }
    }
    adjustSize();
}

// The reverse of loadData, limited to the fields of the current kind. The icon needs no copy,
// since changeIconTo keeps catIconFile current.
void CategoryDetailWindowController::dumpData() {
    catTitle = titleTextField_->text();
    if (isForCategory) {
        catDetail = detailTextField_->text();
        catDoubleProtection = doubleProtectedButton_->isChecked();
        catContext = syncPopUpButton_->currentText();
        contextID = syncPopUpButton_->currentData().toString();
    } else {
        smartViewSearchText = smartviewSearchTextField_->text();
    }
}

void CategoryDetailWindowController::doneButtonPressed() {
    if (ending_) {
        return;
    }
    // Set before anything closes: if closing the sheet leads to reject(), cancelButtonPressed
    // returns at once and the cancel block does not run after a Done.
    ending_ = true;
    WindowManager::sharedInstance().closePopover();
    // Copied while the sheet is still up, so the done block finds the user's final values in the
    // fields.
    dumpData();
    // The sheet goes first, so that the flow may show its own (a waiting sheet, an alert).
    WindowManager& manager = WindowManager::sharedInstance();
    // A dialog shown as the manager's sheet is closed through the manager; one shown in another
    // way ends itself.
    if (manager.sheet() == this) {
        manager.closeSheet();
    } else {
        QDialog::done(QDialog::Accepted);
    }
    // The check is needed because calling an empty std::function throws.
    if (doneBlock) {
        doneBlock(this);
    }
}

void CategoryDetailWindowController::cancelButtonPressed() {
    if (ending_) {
        return;
    }
    ending_ = true;
    WindowManager::sharedInstance().closePopover();
    // Runs while the sheet is still up, the other way round from Done, and without dumpData: the
    // block sees the title, description and search text as they were before the user's typing.
    if (cancelBlock) {
        cancelBlock(this);
    }
    WindowManager& manager = WindowManager::sharedInstance();
    if (manager.sheet() == this) {
        manager.closeSheet();
    } else {
        // Uses done() because reject() is overridden to call this method, which would stop at
        // ending_ and leave the dialog open.
        QDialog::done(QDialog::Rejected);
    }
}

void CategoryDetailWindowController::reject() {
    cancelButtonPressed();
}

void CategoryDetailWindowController::iconButtonPressed() {
    QV_LOG(QStringLiteral("iconButtonPressed"));
    if (iconChooser_) {
        // Deferred deletion, so an old chooser that is still handling an event is not destroyed in
        // the middle of it. Each press gets a fresh chooser starting at the current icon.
        iconChooser_->deleteLater();
    }
    iconChooser_ = new IconCategoryChooser;
    iconChooser_->setDelegate(this);
    iconChooser_->setInitialFileImage(catIconFile);
    WindowManager::sharedInstance().showPopoverWithController(iconChooser_, iconButton_, false);
}

// Changes just the field and the preview; the category itself is not touched here.
void CategoryDetailWindowController::changeIconTo(const QString& iconFileName) {
    catIconFile = iconFileName;
    showIcon(iOSMacImage::imageNamed(iconFileName));
    WindowManager::sharedInstance().closePopover();
}

// The box has already flipped when this runs, so an unchecked box means the user just switched
// protection off. Switching it on, or having no passcode to check, needs no question. Otherwise
// the tick is put back and stays until keyboardInputDidKeyPassword accepts an entry, so closing
// the keypad leaves the protection on.
void CategoryDetailWindowController::doubleProctectionValueChanged() {
    if (passwordToCheck.isEmpty() || doubleProtectedButton_->isChecked()) {
        return;
    }
    // Switching the category's own passcode off takes that passcode.
    doubleProtectedButton_->setChecked(true);
    if (keypad_) {
        keypad_->deleteLater();
    }
    keypad_ = KeyboardInputViewController::keyboardInputVCforType(passwordTypeToCheck, false);
    keypad_->setObjectName(QStringLiteral("categoryPasscodeKeypad"));
    keypad_->setDelegate(this);
    WindowManager::sharedInstance().showPopoverWithController(keypad_, doubleProtectedButton_, false);
    // Called after the popover is up, so that typing goes to the keypad.
    keypad_->makeKeyboardFirstResponder();
}

bool CategoryDetailWindowController::checkPassword(const QString& entry) const {
    return CategoryPasscodeGate::entryMatches(passwordTypeToCheck, passwordToCheck, entry);
}

void CategoryDetailWindowController::keyboardInputDidKeyPassword(KeyboardInputViewController* keypad,
                                                                 const QString& password) {
    if (!checkPassword(password)) {
        // A wrong entry empties the keypad and leaves it open for another try, with the box still
        // ticked.
        if (keypad) {
            keypad->clearPassword();
        }
        return;
    }
    // Takes the tick away without emitting clicked, so the keypad does not open again; dumpData
    // later reads this state.
    doubleProtectedButton_->setChecked(false);
    WindowManager::sharedInstance().closePopover();
}
