/*
 * Builds the preferences pane for automatic backups and keeps it in step with two sources: the
 * settings held by AutomatedBackupUtil and the backup files in its folder. Settings flow from the
 * util through refreshSettings into the controls, and a user's choice goes back through the util's
 * setters. The file list flows from the folder through refreshList, sortList and fillTable, in
 * that order, so that a table row and the backupList_ entry of the same index describe one file.
 * Sheets are opened through sheetParent, which first closes a sheet that is already up.
 */
#include "backup/ui/BackupPreferenceViewController.h"

#include "backup/AutomatedBackupUtil.h"
#include "backup/ui/AutomaticBackupSettingWindowController.h"
#include "backup/ui/BackupFilePanels.h"
#include "backup/ui/BackupSheetKit.h"
#include "backup/ui/ExportBackupWindowController.h"
#include "backup/ui/ImportBackupWindowController.h"
#include "shell/logic/WindowManager.h"
#include "shell/preferences/PreferencesWindowController.h"

#include "platform/UserDefaults.h"
#include "store/errors/ErrorManagement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using BackupSheetKit::translated;

namespace {

// The %1 takes a column identifier, not a menu title or a translated header, so the stored flags
// don't depend on the language: "Items" gives "hideItemsColumnAutomaticBackupPreferences".
const QString hiddenColumnFormat = QStringLiteral("hide%1ColumnAutomaticBackupPreferences");
// The column menu's titles, in column order.
const QStringList menuTitles = {QStringLiteral("Date"), QStringLiteral("# items"), QStringLiteral("Size"),
                                QStringLiteral("File name")};
// The untitled fifth column holds the restore buttons. It has no entry in ColumnIds or menuTitles,
// so it can be neither sorted by nor hidden from the menu.
constexpr int restoreColumn = 4;

// Replaces the entries and selects one by position. The position is also what the activated
// handlers in build() hand back to the util, so rows have to stay in the util's order.
void fillPopUp(QComboBox* popUp, const QVariantList& rows, int index) {
    // Clearing, filling and selecting each change the current index; blocking the signals keeps a
    // refresh from looking like a new choice.
    const QSignalBlocker quiet(popUp);
    popUp->clear();
    for (const QVariant& row : rows)
        popUp->addItem(row.toMap().value(QStringLiteral("description")).toString());
    popUp->setCurrentIndex(index);
}

} // namespace

QString BackupPreferenceViewController::hiddenColumnKey(const QString& columnId) {
    return hiddenColumnFormat.arg(columnId);
}

// Two titles differ from their identifiers. Any other text passes through unchanged, including an
// unknown one, which hideOrShowColumn then fails to find in ColumnIds and ignores.
QString BackupPreferenceViewController::columnIdForMenuTitle(const QString& title) {
    if (title == QLatin1String("# items"))
        return QStringLiteral("Items");
    if (title == QLatin1String("File name"))
        return QStringLiteral("Filename");
    return title;
}

// Hands over a factory instead of a pane, so no widget is built here. The cast gives the lambda
// the base class pointer as its return type.
void BackupPreferenceViewController::registerInPreferences() {
    PreferencesWindowController::registerPane(Identifier, Order, [] {
        return static_cast<PreferencesViewController*>(new BackupPreferenceViewController());
    });
}

// The order matters: build() creates the widgets the later calls write to, and checkFolder() may
// replace the folder before the settings, the list and the watch read it. The util's signals are
// connected last, so a reset during checkFolder() is picked up by the calls that follow it and not
// by these slots.
BackupPreferenceViewController::BackupPreferenceViewController(QWidget* parent) : PreferencesViewController(parent) {
    setObjectName(QStringLiteral("BackupPreferenceViewController"));
    build();
    checkFolder();
    refreshSettings();
    refreshList();
    watchFolder();

    AutomatedBackupUtil& util = AutomatedBackupUtil::sharedInstance();
    // A new folder makes the old watch and the old list stale as well as the label, so all three
    // are renewed. The other signals concern settings alone and leave the files unread.
    connect(&util, &AutomatedBackupUtil::URLBackupDirectoryChanged, this, [this] {
        refreshSettings();
        watchFolder();
        refreshList();
    });
    connect(&util, &AutomatedBackupUtil::isAutoBackuActivatedChanged, this,
            &BackupPreferenceViewController::refreshSettings);
    connect(&util, &AutomatedBackupUtil::localizedDescriptionOfLastBackupDateChanged, this,
            &BackupPreferenceViewController::refreshSettings);
    connect(&util, &AutomatedBackupUtil::localizedDescriptionOfNextBackupDateChanged, this,
            &BackupPreferenceViewController::refreshSettings);
}

BackupPreferenceViewController::~BackupPreferenceViewController() = default;

// Null when no settings sheet has been shown, and null again once the last one is destroyed,
// because settings_ is a QPointer.
AutomaticBackupSettingWindowController* BackupPreferenceViewController::settingsSheet() const {
    return settings_.data();
}

QIcon BackupPreferenceViewController::toolbarItemImage() const {
    return iconNamed(QStringLiteral("MacSettings_Backup"), {QStringLiteral("Icon_LongPassword")});
}

QString BackupPreferenceViewController::toolbarItemLabel() const {
    return translated("Backup");
}

// Creates the widgets and their connections, but leaves the settings and the file rows empty for
// refreshSettings and refreshList. Column visibility is the one stored state that is read here.
void BackupPreferenceViewController::build() {
    switch_ = new QCheckBox(translated("Make a backup automatically after unlocking, when one is due"), this);
    switch_->setObjectName(QStringLiteral("autoBackupSwitch"));
    // Uses clicked because it fires for the user and not for setChecked. With toggled, the
    // setChecked calls in refreshSettings and setAutoBackup would run setAutoBackup again.
    connect(switch_, &QCheckBox::clicked, this, [this](bool on) { setAutoBackup(on); });
    settingsButton_ = BackupSheetKit::button(translated("Password…"), QStringLiteral("openAdvancedOption"), this);
    connect(settingsButton_, &QPushButton::clicked, this, &BackupPreferenceViewController::openAdvancedOption);
    auto* switchRow = new QHBoxLayout;
    switchRow->addWidget(switch_, 1);
    switchRow->addWidget(settingsButton_);

    frequency_ = new QComboBox(this);
    frequency_->setObjectName(QStringLiteral("backupFreq"));
    // The activated signal comes from a user's choice, even of the entry already selected, and not
    // from setCurrentIndex in fillPopUp.
    connect(frequency_, &QComboBox::activated, this,
            [](int index) { AutomatedBackupUtil::sharedInstance().setBackupFrequencyIndex(index); });
    keep_ = new QComboBox(this);
    keep_->setObjectName(QStringLiteral("backupLength"));
    connect(keep_, &QComboBox::activated, this,
            [](int index) { AutomatedBackupUtil::sharedInstance().setMaxNbBackupFileIndex(index); });

    folder_ = BackupSheetKit::textLabel(QString(), QStringLiteral("backupDirAddr"), this);
    folder_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* choose = BackupSheetKit::button(translated("Choose…"), QStringLiteral("chooseFolder"), this);
    auto* open = BackupSheetKit::button(translated("Open"), QStringLiteral("openPath"), this);
    choose->setMinimumWidth(80);
    open->setMinimumWidth(80);
    connect(choose, &QPushButton::clicked, this, &BackupPreferenceViewController::chooseFolder);
    connect(open, &QPushButton::clicked, this, &BackupPreferenceViewController::openPath);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folder_, 1);
    folderRow->addWidget(choose);
    folderRow->addWidget(open);

    notice_ = BackupSheetKit::textLabel(QString(), QStringLiteral("folderNotice"), this);
    notice_->setStyleSheet(QStringLiteral("color: #a15c00;"));
    // Stays hidden until checkFolder has replaced a folder; choosing a usable folder hides it
    // again.
    notice_->setVisible(false);
    last_ = BackupSheetKit::textLabel(QString(), QStringLiteral("lastBackup"), this);
    next_ = BackupSheetKit::textLabel(QString(), QStringLiteral("nextBackup"), this);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);
    form->addRow(translated("Frequency:"), frequency_);
    form->addRow(translated("Backups to keep:"), keep_);
    form->addRow(translated("Folder:"), folderRow);
    form->addRow(QString(), notice_);
    form->addRow(translated("Last backup:"), last_);
    form->addRow(translated("Next backup:"), next_);

    // Four data columns plus the button column. The table's own sorting stays off: it would move
    // rows without moving backupList_, and the row numbers held by the buttons and menus would
    // then point at other files.
    table_ = new QTableWidget(0, 5, this);
    table_->setObjectName(QStringLiteral("backupListTableView"));
    table_->setHorizontalHeaderLabels(
        {translated("Date"), translated("# items"), translated("Size"), translated("File name"), QString()});
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setFocusPolicy(Qt::NoFocus);
    table_->verticalHeader()->setVisible(false);
    table_->setAlternatingRowColors(true);
    table_->setShowGrid(false);
    QHeaderView* header = table_->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // File names take the width that is left over, while the other columns fit their contents.
    header->setSectionResizeMode(3, QHeaderView::Stretch);
    header->setSortIndicatorShown(true);
    header->setSectionsClickable(true);
    // Set before the signal is connected, so showing the initial order, newest date first, doesn't
    // trigger a sort.
    header->setSortIndicator(sortColumn_, sortOrder_);
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this](int column, Qt::SortOrder order) {
        // A click on the button column has already moved the indicator, so it is put back to the
        // last valid column. That emits the signal again with the kept values, and the nested call
        // takes the path below and ends there.
        if (column >= restoreColumn) {
            table_->horizontalHeader()->setSortIndicator(sortColumn_, sortOrder_);
            return;
        }
        sortColumn_ = column;
        sortOrder_ = order;
        // Sorting changes backupList_ alone; the table must be refilled straight after it to keep
        // rows and entries matched.
        sortList();
        fillTable();
    });
    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Below the last row rowAt returns -1, and no menu opens there.
        const int row = table_->rowAt(at.y());
        if (row < 0)
            return;
        QMenu menu(this);
        menu.addAction(translated("Restore…"), this, [this, row] { restore(row); });
        menu.addAction(translated("Show in Folder"), this, [this, row] { viewInFinder(row); });
        menu.exec(table_->viewport()->mapToGlobal(at));
    });

    // The column menu, on the header: each column's visibility, kept in the user defaults.
    columnMenu_ = new QMenu(this);
    columnMenu_->setObjectName(QStringLiteral("columnMenu"));
    UserDefaults& defaults = UserDefaults::sharedInstance();
    // ColumnIds and menuTitles are read with the same index, so they must stay equally long and in
    // table order. With column 1, "Items" supplies the key and "# items" the menu text.
    for (int column = 0; column < ColumnIds.size(); ++column) {
        QAction* item = columnMenu_->addAction(translated(menuTitles.at(column).toUtf8().constData()));
        // The object name and the title captured below stay untranslated, because
        // columnIdForMenuTitle compares against the English text.
        item->setObjectName(menuTitles.at(column));
        item->setCheckable(true);
        const QString key = hiddenColumnKey(ColumnIds.at(column));
        const bool hidden = defaults.boolForKey(key, false);
        // A flag that was never stored is written as false, so after the first build each of these
        // columns has a key in the defaults.
        if (!defaults.contains(key))
            (void)defaults.setValue(key, false);
        // The check mark means shown while the stored flag means hidden, hence the negation here
        // and in hideOrShowColumn.
        item->setChecked(!hidden);
        table_->setColumnHidden(column, hidden);
        const QString title = menuTitles.at(column);
        connect(item, &QAction::triggered, this, [this, title] { hideOrShowColumn(title); });
    }
    (void)defaults.synchronize();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { columnMenu_->exec(table_->horizontalHeader()->mapToGlobal(at)); });

    auto* makeBackup = BackupSheetKit::button(translated("Create a Backup…"), QStringLiteral("exportBackup"), this);
    auto* restoreBackup = BackupSheetKit::button(translated("Restore a Backup…"), QStringLiteral("importBackup"), this);
    connect(makeBackup, &QPushButton::clicked, this, &BackupPreferenceViewController::exportBackup);
    connect(restoreBackup, &QPushButton::clicked, this, &BackupPreferenceViewController::importBackup);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(restoreBackup);
    buttons->addStretch(1);
    buttons->addWidget(makeBackup);

    auto* listTitle = BackupSheetKit::textLabel(translated("Backups in the folder"), QStringLiteral("listTitle"), this);
    QFont bold = listTitle->font();
    bold.setBold(true);
    listTitle->setFont(bold);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(10);
    layout->addLayout(switchRow);
    layout->addLayout(form);
    layout->addSpacing(4);
    layout->addWidget(listTitle);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);
    setMinimumSize(620, 500);
}

void BackupPreferenceViewController::showEvent(QShowEvent* event) {
    PreferencesViewController::showEvent(event);
    // The window grows to show the whole pane (the list and its buttons) when it opens smaller.
    QWidget* preferences = window();
    // A pane that is its own window is left alone. expandedTo takes the larger of each dimension,
    // so the window never shrinks: 900x500 with a minimum of 640x600 becomes 900x600.
    if (preferences != this && preferences->layout())
        preferences->resize(preferences->size().expandedTo(preferences->layout()->minimumSize()));
}

// Copies the util's state into the controls and can be called at any time, since none of these
// writes reaches the handlers that change settings. activated_ is a copy for the getter and for
// the text of the next backup; decisions in setAutoBackup and in the sheet's answer ask the util
// itself.
void BackupPreferenceViewController::refreshSettings() {
    AutomatedBackupUtil& util = AutomatedBackupUtil::sharedInstance();
    activated_ = util.isAutoBackuActivated();
    switch_->setChecked(activated_);
    fillPopUp(frequency_, AutomatedBackupUtil::backupFrequencyAvailable(), util.backupFrequencyIndex());
    fillPopUp(keep_, AutomatedBackupUtil::maxNbBackupFileAvailable(), util.maxNbBackupFileIndex());
    folder_->setText(QDir::toNativeSeparators(util.URLBackupDirectory()));
    last_->setText(util.localizedDescriptionOfLastBackupDate());
    next_->setText(activated_ ? util.localizedDescriptionOfNextBackupDate() : translated("Automatic backups are off"));
}

void BackupPreferenceViewController::checkFolder() {
    AutomatedBackupUtil& util = AutomatedBackupUtil::sharedInstance();
    // Read before the reset, because afterwards the util returns the replacement and the notice
    // could no longer name the folder that failed.
    const QString before = util.URLBackupDirectory();
    if (!util.resetBackupDirectoryIfUnusable())
        return;
    // Both paths go into one arg() call, which fills the places in a single pass; a folder name
    // that itself contains "%2" is therefore not expanded.
    notice_->setText(translated("The backup folder \"%1\" could not be used any more; backups now go to \"%2\".")
                         .arg(QDir::toNativeSeparators(before), QDir::toNativeSeparators(util.URLBackupDirectory())));
    notice_->setVisible(true);
}

void BackupPreferenceViewController::watchFolder() {
    // Starting with a new watcher drops the previous folder and its connection together. On the
    // first call watcher_ is null, and deleting null does nothing.
    delete watcher_;
    watcher_ = new QFileSystemWatcher(this);
    const QString folder = AutomatedBackupUtil::sharedInstance().URLBackupDirectory();
    // With an empty or missing folder the watcher exists but watches nothing, so such a folder
    // appearing later is not noticed until watchFolder runs again.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        (void)watcher_->addPath(folder);
    // A change is read once the events of one burst (a file written, then renamed) are over.
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this,
            [this] { QTimer::singleShot(50, this, &BackupPreferenceViewController::refreshList); });
}

// Reads the whole folder anew instead of merging changes. The chosen sort column and order live in
// their own fields and so survive the reload.
void BackupPreferenceViewController::refreshList() {
    backupList_ = BackupFileInfo::allBackupFileInfo(AutomatedBackupUtil::sharedInstance().URLBackupDirectory());
    sortList();
    fillTable();
}

// The sort is stable, so files with equal values keep the order they had: sorting by size after
// date leaves files of one size in date order, until a reload starts from the folder's order
// again.
void BackupPreferenceViewController::sortList() {
    const int column = sortColumn_;
    const bool ascending = sortOrder_ == Qt::AscendingOrder;
    std::stable_sort(backupList_.begin(), backupList_.end(),
                     [column, ascending](const BackupFileInfo& a, const BackupFileInfo& b) {
                         const auto less = [column](const BackupFileInfo& x, const BackupFileInfo& y) {
                             switch (column) {
                             case 1:
                                 return x.nbrItems < y.nbrItems;
                             case 2:
                                 return x.size < y.size;
                             case 3:
                                 return x.filename < y.filename;
                             // Covers column 0, the date. Dates, counts and sizes are compared by
                             // value and not by their display texts, where "10" would sort before
                             // "9".
                             default:
                                 return x.date < y.date;
                             }
                         };
                         // Descending swaps the arguments instead of negating the result. With
                         // equal values, !less(a, b) would be true both ways round, which breaks
                         // the strict ordering std::stable_sort requires.
                         return ascending ? less(a, b) : less(b, a);
                     });
}

void BackupPreferenceViewController::fillTable() {
    // Going through zero rows discards the old cells and buttons, whose captured row numbers
    // belong to the previous order.
    table_->setRowCount(0);
    table_->setRowCount(int(backupList_.size()));
    for (int row = 0; row < backupList_.size(); ++row) {
        const BackupFileInfo& info = backupList_.at(row);
        const QStringList texts = {info.dateToDisplay, QString::number(info.nbrItems), info.sizeToDisplay,
                                   info.filename};
        for (int column = 0; column < texts.size(); ++column) {
            auto* cell = new QTableWidgetItem(texts.at(column));
            // The item count and the size are numbers and line up on the right.
            if (column == 1 || column == 2)
                cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table_->setItem(row, column, cell);
        }
        auto* button = new QPushButton(translated("Restore…"), table_);
        button->setObjectName(QStringLiteral("restore"));
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral("color: #2a6fdb; padding: 0 8px;"));
        // The row is captured by value and holds for this filling of the table; a new sort or
        // reload creates new buttons.
        connect(button, &QPushButton::clicked, this, [this, row] { restore(row); });
        table_->setCellWidget(row, restoreColumn, button);
    }
}

// Not a plain getter: it closes the current sheet as a side effect, so call it just before showing
// the next one.
QWidget* BackupPreferenceViewController::sheetParent() {
    // The sheets of the pane go over the preferences window; any sheet already up gives way first.
    WindowManager& manager = WindowManager::sharedInstance();
    if (manager.sheet())
        manager.closeSheet();
    return window();
}

// Switching off takes effect at once, whereas switching on needs the settings sheet to agree.
// Called with false while backups are already off, it merely brings the switch back in line.
void BackupPreferenceViewController::setAutoBackup(bool on) {
    AutomatedBackupUtil& util = AutomatedBackupUtil::sharedInstance();
    if (util.isAutoBackuActivated() && !on) {
        util.setIsAutoBackuActivated(false);
        refreshSettings();
        return;
    }
    // Switching on goes through the settings sheet; the switch follows its answer.
    switch_->setChecked(util.isAutoBackuActivated());
    if (on)
        openAdvancedOption();
}

void BackupPreferenceViewController::openAdvancedOption() {
    QWidget* parent = sheetParent();
    auto* sheet = new AutomaticBackupSettingWindowController(
        [this](bool activated) { automaticBackupSettingWindowControllerIsActivated(activated); });
    // A refused sheet has already been deleted by showSheet, so the pointer is stored on success
    // alone.
    if (BackupSheetKit::showSheet(sheet, parent))
        settings_ = sheet;
}

// A false answer doesn't switch running backups off; it leaves the setting as it was. Turning them
// off is done in setAutoBackup.
void BackupPreferenceViewController::automaticBackupSettingWindowControllerIsActivated(bool activated) {
    refreshList();
    AutomatedBackupUtil& util = AutomatedBackupUtil::sharedInstance();
    // Must be read before the setter below. A first backup runs on the change from off to on, and
    // not when the sheet was opened to alter settings that are already active.
    const bool wasOn = util.isAutoBackuActivated();
    if (activated) {
        util.setIsAutoBackuActivated(true);
        if (!wasOn) {
            // The completion captures nothing from the pane, so it stays valid if the preferences
            // are closed before the backup ends. Old backups are cleaned up after a success alone,
            // so a failed run costs no existing file.
            util.performAutomatedBackupWithCompletion([](bool ok, const QString& error) {
                if (!ok) {
                    ErrorManagement::displayCriticalErrorMessage(error);
                    return;
                }
                AutomatedBackupUtil::sharedInstance().cleanOldBackupIfNecessary();
            });
        }
    }
    refreshSettings();
    // The sheet closes through the window manager, unless something else closed it already.
    if (settings_ && WindowManager::sharedInstance().sheet() == settings_.data())
        WindowManager::sharedInstance().closeSheet();
}

void BackupPreferenceViewController::exportBackup() {
    (void)ExportBackupWindowController::showSheet(sheetParent());
}

// Opens the same sheet as restore(), but with an empty path instead of a listed file.
void BackupPreferenceViewController::importBackup() {
    (void)ImportBackupWindowController::showSheet(QString(), false, sheetParent());
}

void BackupPreferenceViewController::restore(int row) {
    // The table can be refilled while the context menu is open, so a row taken from it may lie
    // past the end of the list.
    if (row < 0 || row >= backupList_.size())
        return;
    const QString file =
        QDir(AutomatedBackupUtil::sharedInstance().URLBackupDirectory()).filePath(backupList_.at(row).filename);
    (void)ImportBackupWindowController::showSheet(file, true, sheetParent());
}

void BackupPreferenceViewController::viewInFinder(int row) {
    if (row < 0 || row >= backupList_.size())
        return;
    BackupFilePanels::instance()->showInFileManager(
        QDir(AutomatedBackupUtil::sharedInstance().URLBackupDirectory()).filePath(backupList_.at(row).filename));
}

void BackupPreferenceViewController::openPath() {
    BackupFilePanels::instance()->showInFileManager(AutomatedBackupUtil::sharedInstance().URLBackupDirectory());
}

// The work continues in the callback once the panel answers. An empty path leaves everything as it
// is, and an unusable folder is reported without touching the setting.
void BackupPreferenceViewController::chooseFolder() {
    BackupFilePanels::instance()->chooseFolder(
        window(), AutomatedBackupUtil::sharedInstance().URLBackupDirectory(), [this](const QString& chosen) {
            if (chosen.isEmpty())
                return;
            const QFileInfo folder(chosen);
            AutomatedBackupUtil& util = AutomatedBackupUtil::sharedInstance();
            if (!folder.isAbsolute() || !folder.isDir() || !folder.isWritable()) {
                BackupSheetKit::tell(
                    translated("Notice"),
                    translated("Backups cannot be written to \"%1\". They stay in \"%2\".")
                        .arg(QDir::toNativeSeparators(chosen), QDir::toNativeSeparators(util.URLBackupDirectory())),
                    window());
                return;
            }
            // The notice spoke of an earlier replacement and no longer applies. Label, list and
            // watch are not updated here; that is left to the URLBackupDirectoryChanged handler.
            notice_->setVisible(false);
            util.setURLBackupDirectory(folder.absoluteFilePath());
        });
}

// Flips the column's present state in the table and then brings the stored flag and the check mark
// in line with it. For "# items" the identifier is "Items" and the column is 1.
void BackupPreferenceViewController::hideOrShowColumn(const QString& menuTitle) {
    const int column = int(ColumnIds.indexOf(columnIdForMenuTitle(menuTitle)));
    if (column < 0)
        return;
    const bool hidden = !table_->isColumnHidden(column);
    table_->setColumnHidden(column, hidden);
    UserDefaults& defaults = UserDefaults::sharedInstance();
    (void)defaults.setValue(hiddenColumnKey(ColumnIds.at(column)), hidden);
    (void)defaults.synchronize();
    // Menu entries were added in column order, so the column is also the entry's index; value()
    // gives null instead of failing when there is none.
    if (QAction* item = columnMenu_->actions().value(column))
        item->setChecked(!hidden);
}
