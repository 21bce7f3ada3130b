/*
 * Lists the entries of a keyring by group and turns the ticked ones into items of a new category,
 * either all at once or one by one in a review. The model holds the ticks: a click changes a group
 * or entry, and its valueChanged signal redraws the row. The direct import runs through
 * importButtonPressed, fetchNextPassword and importFetched, the review through reviewButtonPressed
 * and its handlers, and both end in finishImport. They share importing_, leftOut_ and
 * withoutPassword_, which each start sets afresh as far as it uses them. Callbacks that may
 * outlive the sheet hold it by QPointer.
 */
#include "backup/ui/KeyChainWindowController.h"

#include "backup/csv/ImportCategory.h"
#include "backup/ui/BackupSheetKit.h"
#include "model/categories/CurrentCategoryManager.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "shell/logic/WindowManager.h"
#include "store/resources/BundleResources.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using BackupSheetKit::translated;

namespace {

// Heights and sizes in pixels. Group and entry rows differ, so the outline must not be told that
// its rows are uniform.
constexpr int kGroupRowHeight = 35;
constexpr int kEntryRowHeight = 38;
constexpr int kIconSize = 22;
constexpr int kSheetWidth = 600;
constexpr int kSheetHeight = 520;

// A null image gives an empty label of the full size, so the texts beside it stay in line. The
// picture keeps its proportions: one of 64 by 32 is drawn 22 by 11.
QLabel* iconLabel(const QImage& image, const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setFixedSize(kIconSize, kIconSize);
    if (!image.isNull())
        label->setPixmap(
            QPixmap::fromImage(image.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    return label;
}

// A group's picture; the FTP group's named picture is not among this application's, so a server stands for it.
QImage groupImage(const KeyChainType& group) {
    // Falls back twice: to the server picture when the group's own is not found, then to a null
    // image, which iconLabel shows as an empty space.
    QString path = BundleResources::pathForImageNamed(group.typeImageIcon());
    if (path.isEmpty())
        path = BundleResources::pathForImageNamed(QStringLiteral("IconType_Server"));
    return path.isEmpty() ? QImage() : QImage(path);
}

QHBoxLayout* cellLayout(QWidget* cell, int left) {
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(left, 0, 8, 0);
    layout->setSpacing(8);
    return layout;
}

// The group is recognised by its displayed name, so the text here and the one the model gives the
// group must stay the same in every language. A null group counts as not Wi-Fi.
bool isWiFi(const KeyChainType* group) {
    return group && group->typeDescription() == translated("Wi-Fi");
}

} // namespace

KeyChainWindowController::KeyChainWindowController(std::shared_ptr<SecretSource> source, QWidget* parent)
    : QDialog(parent), dataModel_(KeyChainModel::keyChainModel(std::move(source))) {
    setObjectName(QStringLiteral("KeyChainWindowController"));
    setWindowTitle(translated("Import Passwords from the Keyring"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    outer->addWidget(pages_);

    // The list is one page of the stack. A review is added as another, so the list and its ticks
    // are still there when the review is cancelled.
    keychainView_ = new QWidget(pages_);
    keychainView_->setObjectName(QStringLiteral("keychainView"));
    pages_->addWidget(keychainView_);
    QVBoxLayout* layout = BackupSheetKit::sheetLayout(keychainView_);
    layout->addWidget(BackupSheetKit::titleLabel(translated("Import Passwords from the Keyring"), keychainView_));
    layout->addWidget(BackupSheetKit::textLabel(
        translated("Tick the passwords to import. Import saves them all at once in a new category; Review shows "
                   "each one first so that you can correct it."),
        QStringLiteral("explanationLabel"), keychainView_));
    message_ = BackupSheetKit::textLabel(QString(), QStringLiteral("messageLabel"), keychainView_);
    message_->setVisible(false);
    layout->addWidget(message_);

    outline_ = new QTreeWidget(keychainView_);
    outline_->setObjectName(QStringLiteral("keychainItemsOutlineView"));
    outline_->setColumnCount(1);
    outline_->header()->hide();
    // Choosing is done with the check boxes alone, so the rows themselves take neither selection
    // nor focus.
    outline_->setSelectionMode(QAbstractItemView::NoSelection);
    outline_->setFocusPolicy(Qt::NoFocus);
    outline_->setIndentation(14);
    outline_->setUniformRowHeights(false);
    layout->addWidget(outline_, 1);

    cancelButton_ = BackupSheetKit::button(translated("Cancel"), QStringLiteral("cancelButton"), keychainView_);
    reviewButton_ = BackupSheetKit::button(translated("Review"), QStringLiteral("reviewButton"), keychainView_);
    importButton_ = BackupSheetKit::button(translated("Import"), QStringLiteral("importButton"), keychainView_);
    importButton_->setDefault(true);
    activityView_ = BackupSheetKit::progressBar(QStringLiteral("importActivityView"), keychainView_);
    activityView_->setMaximumWidth(160);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancelButton_);
    buttons->addStretch(1);
    buttons->addWidget(activityView_);
    buttons->addWidget(reviewButton_);
    buttons->addWidget(importButton_);
    layout->addLayout(buttons);

    connect(cancelButton_, &QPushButton::clicked, this, &KeyChainWindowController::cancelButtonPressed);
    connect(importButton_, &QPushButton::clicked, this, &KeyChainWindowController::importButtonPressed);
    connect(reviewButton_, &QPushButton::clicked, this, &KeyChainWindowController::reviewButtonPressed);
    // The model reports changes by key, and this one decides whether Import and Review can be
    // pressed.
    connect(dataModel_.get(), &KeyChainModel::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String("hasObjectToImport"))
            updateButtons();
    });

    // Comes after the outline, the message label and the buttons have been made, because it fills
    // the first two and ends by setting the buttons.
    buildOutline();
    setFixedSize(kSheetWidth, kSheetHeight);
    hideActivityViewForGlobalImport();
}

// A sheet destroyed in the middle of an import would otherwise leave the application marked as in
// a batch. Without a batch the call does nothing.
KeyChainWindowController::~KeyChainWindowController() {
    setBatch(false);
}

// The source is moved into the sheet. The result is null when the sheet could not be shown, so
// callers must test it.
KeyChainWindowController* KeyChainWindowController::showSheet(std::shared_ptr<SecretSource> source) {
    auto* sheet = new KeyChainWindowController(std::move(source));
    return BackupSheetKit::showSheet(sheet) ? sheet : nullptr;
}

QString KeyChainWindowController::noticeMessage() {
    // This desktop's keyring is never unlocked by the import and shows no prompt of its own.
    return translated("quiVern reads the password of each selected entry from your keyring. It never unlocks the "
                      "keyring.\nAn entry whose keyring is locked, or whose access is refused, is imported with an "
                      "empty password.");
}

// Puts two separate facts together: which entries were left out, and how many came in with an
// empty password. With one left out and two without a password, the text is the "except" sentence,
// the list, then the line with the number 2. A missing category gives an empty name.
QString KeyChainWindowController::importedMessage(const CatICPtr& category, bool reviewed, int withoutPassword,
                                                  const QList<KeyChainObjectPtr>& leftOut) {
    const QString name = category ? category->localizedName().value_or(QString()) : QString();
    QString message;
    if (!leftOut.isEmpty())
        message = (reviewed ? translated("The selected Keychain's items were imported in a new category called: "
                                         "\"%1\", except those listed below.")
                            : translated("The selected Keychain items were imported in a new category called: "
                                         "\"%1\", except those listed below."))
                      .arg(name) +
                  QStringLiteral("\n\n") + KeyChainModel::notImportableList(leftOut);
    else if (reviewed)
        message = translated("All the selected Keychain's items were successfully imported in a new category called: "
                             "\"%1\".")
                      .arg(name);
    else
        message = translated("All the selected Keychain items were successfully imported in a new category called: "
                             "\"%1\".")
                      .arg(name);
    // The number is filled in before this text is joined to the rest, so a "%1" inside a
    // category's name or the list is not taken for its place.
    if (withoutPassword > 0)
        message += QStringLiteral("\n\n") +
                   translated("%1 of them have an empty password: the keyring was locked or refused access to it.")
                       .arg(withoutPassword);
    return message;
}

// The index counts the model's groups as well as the outline's top rows, which holds because
// buildOutline adds one row for each group in the same order. Gives null for an index out of range
// or a row without a cell.
QCheckBox* KeyChainWindowController::groupCheckbox(int group) const {
    QTreeWidgetItem* row = outline_->topLevelItem(group);
    QWidget* cell = row ? outline_->itemWidget(row, 0) : nullptr;
    return cell ? cell->findChild<QCheckBox*>() : nullptr;
}

// Entries follow the same rule one level down: the row's position under its group is the entry's
// position in keyChainObjects.
QWidget* KeyChainWindowController::entryCell(int group, int entry) const {
    QTreeWidgetItem* row = outline_->topLevelItem(group);
    QTreeWidgetItem* child = row ? row->child(entry) : nullptr;
    return child ? outline_->itemWidget(child, 0) : nullptr;
}

QCheckBox* KeyChainWindowController::entryCheckbox(int group, int entry) const {
    QWidget* cell = entryCell(group, entry);
    return cell ? cell->findChild<QCheckBox*>() : nullptr;
}

// Adds rows without clearing the outline, so it is meant for one run, from the constructor. Each
// row gets its widgets, and the connections both ways between box and model; the message and the
// first state of the boxes follow.
void KeyChainWindowController::buildOutline() {
    const QList<KeyChainTypePtr>& groups = dataModel_->types();
    bool locked = false;
    for (const KeyChainTypePtr& group : groups) {
        auto* groupRow = new QTreeWidgetItem(outline_);
        groupRow->setSizeHint(0, QSize(0, kGroupRowHeight));
        // Leaves out the selectable and checkable flags, so the box in the cell is the only thing
        // in the row that reacts to a click.
        groupRow->setFlags(Qt::ItemIsEnabled);
        auto* header = new QWidget(outline_);
        header->setObjectName(QStringLiteral("HeaderCell"));
        QHBoxLayout* headerLayout = cellLayout(header, 2);
        auto* box = new QCheckBox(header);
        box->setObjectName(QStringLiteral("groupCheckbox"));
        box->setTristate(true);
        // Uses clicked, which comes from the user and not from setCheckState, so redrawing a box
        // does not write to the model again.
        connect(box, &QCheckBox::clicked, this, [this, box] { selectedKeychainTypeValueChanged(box); });
        auto* name = BackupSheetKit::textLabel(group->typeDescription(), QStringLiteral("typeDescription"), header);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        name->setWordWrap(false);
        auto* count =
            BackupSheetKit::textLabel(group->itemCountDescription(), QStringLiteral("itemCountDescription"), header);
        count->setWordWrap(false);
        headerLayout->addWidget(box);
        headerLayout->addWidget(iconLabel(groupImage(*group), QStringLiteral("typeIcon"), header));
        headerLayout->addWidget(name);
        headerLayout->addWidget(count);
        headerLayout->addStretch(1);
        outline_->setItemWidget(groupRow, 0, header);
        // Each row follows its own group or entry, so that a tick redraws one row and its group, not the list.
        connect(group.get(), &KeyChainType::valueChanged, box, [this, box, count, group](const QString& key) {
            if (key == QLatin1String("selectionState"))
                showGroupSelection(*group, box, count);
        });

        // Asked once for the group, since all its entries are laid out alike.
        const bool wifi = isWiFi(group.get());
        for (const KeyChainObjectPtr& object : group->keyChainObjects()) {
            // One locked entry is enough to bring up the warning below the loop.
            locked = locked || object->originalContent().locked;
            auto* entryRow = new QTreeWidgetItem(groupRow);
            entryRow->setSizeHint(0, QSize(0, kEntryRowHeight));
            entryRow->setFlags(Qt::ItemIsEnabled);
            auto* cell = new QWidget(outline_);
            cell->setObjectName(QStringLiteral("ContentCell"));
            QHBoxLayout* cellRow = cellLayout(cell, 2);
            auto* tick = new QCheckBox(cell);
            tick->setObjectName(QStringLiteral("entryCheckbox"));
            // The pointer is captured by value: the loop's reference is gone by the time the box
            // is clicked.
            connect(tick, &QCheckBox::clicked, this, [object](bool on) { object->setSelected(on); });
            connect(object.get(), &KeyChainObject::valueChanged, tick, [tick, object](const QString& key) {
                if (key != QLatin1String("selected"))
                    return;
                // The box is only being brought in line with the model here, so its signals are
                // held back.
                const QSignalBlocker blocker(tick);
                tick->setChecked(object->selected());
            });
            // Web and FTP entries show their site's icon, their account and their address; a Wi-Fi entry, whose
            // account is its network's name, shows the network picture and says what it is instead.
            QImage icon = object->cellIcon();
            // An entry without an icon of its own borrows its group's, and stays blank when the
            // group has none either.
            if (icon.isNull())
                icon = groupImage(*group);
            // Every row gets both sets of labels, and the set that does not fit its kind is hidden
            // further down. The icon that stays hidden is given no image.
            auto* siteIcon = iconLabel(wifi ? QImage() : icon, QStringLiteral("entryIcon"), cell);
            auto* wifiIcon = iconLabel(wifi ? icon : QImage(), QStringLiteral("wifiIcon"), cell);
            auto* title = BackupSheetKit::textLabel(object->cellTitle(), QStringLiteral("cellTitle"), cell);
            title->setWordWrap(false);
            auto* detail = BackupSheetKit::textLabel(object->cellSubTitle() + QStringLiteral("  —  ") +
                                                         object->server() + object->internetPath(),
                                                     QStringLiteral("cellSubTitle"), cell);
            detail->setWordWrap(false);
            detail->setStyleSheet(QStringLiteral("color: palette(mid);"));
            auto* network = BackupSheetKit::textLabel(translated("Wi-Fi network"), QStringLiteral("wifiLabel"), cell);
            network->setWordWrap(false);
            network->setStyleSheet(QStringLiteral("color: palette(mid);"));
            cellRow->addWidget(tick);
            cellRow->addWidget(siteIcon);
            cellRow->addWidget(wifiIcon);
            cellRow->addWidget(title);
            cellRow->addWidget(detail, 1);
            cellRow->addWidget(network, 1);
            siteIcon->setVisible(!wifi);
            wifiIcon->setVisible(wifi);
            detail->setVisible(!wifi);
            network->setVisible(wifi);
            outline_->setItemWidget(entryRow, 0, cell);
        }
    }
    outline_->expandAll();

    // At most one message is shown, and the order decides which. A keyring that did not answer
    // comes first, because an empty list alone would wrongly suggest that it was read and held
    // nothing. The locked warning is left for when there are entries to list.
    QString message;
    if (!dataModel_->sourceAnswered())
        message = translated("Your keyring could not be read: no keyring service answered on this desktop. Start "
                             "your desktop's keyring, then open this window again.");
    else if (groups.isEmpty())
        message = translated("Your keyring holds no web, FTP or Wi-Fi password that can be imported.");
    else if (locked)
        message = translated("Some of these passwords are in a locked keyring. quiVern does not unlock it: unlock it "
                             "with your desktop's keyring tool and open this window again, or they will be imported "
                             "with an empty password.");
    message_->setText(message);
    message_->setVisible(!message.isEmpty());
    // The boxes were made unticked, so they are now set to what the model says. This works only
    // after the cells are in the outline, where the boxes are looked up.
    reloadSelection();
}

// State 1 is all ticked and 0 none; any other value is drawn as mixed. The count is written again
// too, as it goes with the selection.
void KeyChainWindowController::showGroupSelection(const KeyChainType& group, QCheckBox* box, QLabel* count) {
    const QSignalBlocker blocker(box);
    const int state = group.selectionState();
    box->setCheckState(state == 1 ? Qt::Checked : state == 0 ? Qt::Unchecked : Qt::PartiallyChecked);
    count->setText(group.itemCountDescription());
}

// While an import runs, a change in the model must not enable the buttons again, so nothing
// happens until busy_ is cleared.
void KeyChainWindowController::updateButtons() {
    if (busy_)
        return;
    const bool can = dataModel_->hasObjectToImport();
    importButton_->setEnabled(can);
    reviewButton_->setEnabled(can);
}

// Redraws every box from the model, for the moments when following single changes is not enough:
// after the list is built and on the way back from a review.
void KeyChainWindowController::reloadSelection() {
    const QList<KeyChainTypePtr>& groups = dataModel_->types();
    for (int g = 0; g < groups.size(); ++g) {
        const KeyChainTypePtr& group = groups.at(g);
        if (QCheckBox* box = groupCheckbox(g))
            showGroupSelection(*group, box,
                               box->parentWidget()->findChild<QLabel*>(QStringLiteral("itemCountDescription")));
        for (int e = 0; e < group->keyChainObjects().size(); ++e) {
            if (QCheckBox* tick = entryCheckbox(g, e)) {
                const QSignalBlocker blocker(tick);
                tick->setChecked(group->keyChainObjects().at(e)->selected());
            }
        }
    }
    updateButtons();
}

// Qt steps a three-state box from unticked to mixed to ticked and round again. A click on an
// unticked group therefore lands on mixed, is raised to ticked and selects all; a click on a mixed
// one selects all as well; a click on a ticked one clears the group.
void KeyChainWindowController::selectedKeychainTypeValueChanged(QCheckBox* sender) {
    // The person never sets the mixed state: a click that lands on it ticks the whole group.
    if (sender->checkState() == Qt::PartiallyChecked)
        sender->setCheckState(Qt::Checked);
    // The box does not know its group, so the rows are searched for the one that holds it.
    for (int g = 0; g < dataModel_->types().size(); ++g)
        if (groupCheckbox(g) == sender) {
            const KeyChainTypePtr& group = dataModel_->types().at(g);
            group->setSelectionState(sender->checkState() == Qt::Checked ? 1 : 0);
            // An empty group changes nothing, so its box is redrawn here.
            showGroupSelection(*group, sender,
                               sender->parentWidget()->findChild<QLabel*>(QStringLiteral("itemCountDescription")));
        }
}

// Sets busy_ first, which makes updateButtons stand still. The outline is disabled too, so the
// ticks cannot be changed by hand between pressing Import and the reading of the passwords.
void KeyChainWindowController::showActivityViewForGlobalImport() {
    busy_ = true;
    activityView_->setVisible(true);
    importButton_->setVisible(false);
    cancelButton_->setEnabled(false);
    reviewButton_->setEnabled(false);
    outline_->setEnabled(false);
}

// busy_ must be cleared before updateButtons is called, or that method would return at once and
// leave Review disabled.
void KeyChainWindowController::hideActivityViewForGlobalImport() {
    busy_ = false;
    activityView_->setVisible(false);
    importButton_->setVisible(true);
    cancelButton_->setEnabled(true);
    outline_->setEnabled(true);
    updateButtons();
}

// Passes on real changes only, so the end of an import and the destructor can both call it with
// false.
void KeyChainWindowController::setBatch(bool busy) {
    if (inBatch_ == busy)
        return;
    inBatch_ = busy;
    WindowManager::sharedInstance().setIsAppInBatch(busy);
}

void KeyChainWindowController::cancelButtonPressed() {
    WindowManager::sharedInstance().closeSheet();
}

// Locks the sheet, then shows the notice. No password is read until OK is pressed; Cancel there
// only unlocks the sheet again.
void KeyChainWindowController::importButtonPressed() {
    if (busy_ || !dataModel_->hasObjectToImport())
        return;
    showActivityViewForGlobalImport();
    BackupSheetKit::setProgress(activityView_, 0);
    // The alert and the timer may fire after the sheet is gone. The pointer is null then, and each
    // step tests it before going on.
    QPointer<KeyChainWindowController> self(this);
    WindowManager::sharedInstance().displayInformation(
        translated("Notice"), noticeMessage(),
        AlertButton{translated("OK"),
                    [self] {
                        if (!self)
                            return;
                        // The spinner is drawn before the keyring is read.
                        QTimer::singleShot(100, self.data(), [self] {
                            if (!self)
                                return;
                            // The batch begins only with the reading itself, so cancelling the
                            // notice has no batch to end.
                            self->setBatch(true);
                            // Keeps the list as it is now, because the reading spreads over
                            // several turns of the event loop and goes through it by index.
                            self->importing_ = self->dataModel_->selectedKeyChainObjects();
                            self->withoutPassword_ = 0;
                            self->fetchNextPassword(0);
                        });
                    }},
        AlertButton{translated("Cancel"),
                    [self] {
                        if (self)
                            self->hideActivityViewForGlobalImport();
                    }},
        WindowManager::Informational, this);
}

// Reads one password, then asks the event loop to call it for the next, so the bar can be drawn in
// between. An index past the end, or an empty list, leads straight to the saving.
void KeyChainWindowController::fetchNextPassword(int index) {
    if (index < importing_.size()) {
        const KeyChainObjectPtr& object = importing_.at(index);
        // Counts only entries that will be imported with an empty password. One that is not
        // importable is reported in the list of those left out instead.
        if (!object->retrievePasswordFromKeychain(dataModel_->source()) && object->isImportable())
            ++withoutPassword_;
        // The added 1 leaves a share for the saving: with four entries the bar goes 0.2, 0.4, 0.6,
        // 0.8 and is not full while the items are still to be made.
        BackupSheetKit::setProgress(activityView_, double(index + 1) / double(importing_.size() + 1));
        QPointer<KeyChainWindowController> self(this);
        QTimer::singleShot(0, this, [self, index] {
            if (self)
                self->fetchNextPassword(index + 1);
        });
        return;
    }
    importFetched();
}

// The model saves its own selection, so the list used for reading can be dropped first. The batch
// ends before the result is looked at, so that success and failure both leave it.
void KeyChainWindowController::importFetched() {
    importing_.clear();
    QString error;
    const CatICPtr category = dataModel_->saveSelectedKeyChain(&error);
    setBatch(false);
    // On failure the sheet stays open and usable, with the model's reason in an alert over it.
    if (!category) {
        hideActivityViewForGlobalImport();
        BackupSheetKit::tell(translated("The import failed"), error, this);
        return;
    }
    // Here the model itself says which entries were left out; a review passes the list it has
    // gathered.
    finishImport(category, false, withoutPassword_, dataModel_->notImportableObjects());
}

void KeyChainWindowController::reviewButtonPressed() {
    if (busy_ || !dataModel_->hasObjectToImport())
        return;
    // The review shows only entries whose password can be kept as it is; the others are found first and listed at
    // the end. Each password read to find them is forgotten again until its record is shown.
    importing_.clear();
    leftOut_.clear();
    withoutPassword_ = 0;
    for (const KeyChainObjectPtr& object : dataModel_->selectedKeyChainObjects()) {
        (void)object->retrievePasswordFromKeychain(dataModel_->source());
        // The wipe comes before isImportable is asked, so the answer has to rest on what the
        // reading found out and not on the password still being held.
        object->wipePassword();
        (object->isImportable() ? importing_ : leftOut_).append(object);
    }
    // Tested before a category is made, so a selection with nothing to import does not leave an
    // empty one behind. The list is cleared only after the message has been built from it.
    if (importing_.isEmpty()) {
        BackupSheetKit::tell(translated("The import failed"), KeyChainModel::noneImportableMessage(leftOut_), this);
        leftOut_.clear();
        return;
    }
    // The category is needed before the first record, since each item is put into it as its record
    // comes up.
    const CatICPtr category = KeyChainModel::createNewCategoryForImport();
    if (!category) {
        importing_.clear();
        leftOut_.clear();
        BackupSheetKit::tell(translated("The import failed"), ImportCategory::creationFailedMessage(), this);
        return;
    }
    // A record is just a position in importing_: three entries give 0, 1 and 2. The list must
    // therefore keep its order and its contents for as long as the review runs.
    QVariantList records;
    for (int i = 0; i < importing_.size(); ++i)
        records.append(i);
    QPointer<KeyChainWindowController> self(this);
    // Each entry's password is read when its record is first shown, and forgotten once its item holds it.
    auto prepare = [self](const QVariant& record, const CatICPtr& into) -> ItemICPtr {
        if (!self)
            return nullptr;
        // Gives a null pointer for a position that is no longer there, as after a cancelled review
        // has emptied the list. The copy keeps the entry for the rest of the call.
        const KeyChainObjectPtr object = self->importing_.value(record.toInt());
        if (!object)
            return nullptr;
        // A failed read has two outcomes. An entry that can no longer be imported joins those left
        // out and gives no item; one that still can goes on with an empty password and is counted.
        if (!object->retrievePasswordFromKeychain(self->dataModel_->source())) {
            // Changed in the keyring since the review started: left out as well, never altered.
            if (!object->isImportable()) {
                self->leftOut_.append(object);
                return nullptr;
            }
            ++self->withoutPassword_;
        }
        // The category is set before the item is made from the entry, and the password is wiped
        // whether or not that succeeded.
        object->setImportCatIC(into);
        const bool made = object->createCorrespondingItemIC();
        object->wipePassword();
        return made ? object->itemIC() : nullptr;
    };
    // The count and the list are read when the review ends, not now, so they include what was
    // added while its records were shown.
    auto* review = new NewItemCreationWorkflowViewController(records, category, prepare, {}, [self, category] {
        if (self)
            self->finishImport(category, true, self->withoutPassword_, self->leftOut_);
    });
    review->workflow().setMakeCurrentBlock({}); // the import selects its category when it is done
    review->setCancelHandler([self] {
        if (self)
            self->workflowViewControllerDidCancel();
    });
    // Kept so that a cancel can delete the page. The review is shown before it is started, so its
    // first record appears on a visible page.
    review_ = review;
    pages_->addWidget(review);
    pages_->setCurrentWidget(review);
    review->startWorkflow();
}

void KeyChainWindowController::workflowViewControllerDidCancel() {
    // Back to the list with its ticks; the review has taken its category away.
    importing_.clear();
    leftOut_.clear();
    dataModel_->wipePasswords();
    // The list is brought back before the review goes. Its deletion is put off with deleteLater
    // because this method is called from the review's own handler, and deleting it here would
    // destroy an object whose code is still running.
    pages_->setCurrentWidget(keychainView_);
    if (review_)
        review_->deleteLater();
    review_ = nullptr;
    // The boxes are set once more from the model, which also brings the two buttons up to date.
    reloadSelection();
}

void KeyChainWindowController::finishImport(const CatICPtr& category, bool reviewed, int withoutPassword,
                                            const QList<KeyChainObjectPtr>& leftOut) {
    // The message must be built first: after a review, leftOut is a reference to leftOut_ itself,
    // and the clearing below empties it.
    const QString message = importedMessage(category, reviewed, withoutPassword, leftOut);
    importing_.clear();
    leftOut_.clear();
    dataModel_->wipePasswords();
    NotificationCenter::defaultCenter().post(Notifications::REFRESH_DB);
    CurrentCategoryManager::sharedInstance().setCurrentCategoryIC(category);
    // From here on only the local message is used, nothing of the sheet. The alert is given no
    // parent for the same reason: the sheet it would stand over is being closed.
    WindowManager::sharedInstance().closeSheet();
    BackupSheetKit::inform(translated("Items successfully imported!"), message, nullptr);
}
