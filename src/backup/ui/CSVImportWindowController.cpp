/*
 * Builds the CSV import sheet and carries the user's choices between its widgets and model_, which
 * holds the file's rows, flags and column choices. Choosing a file or a delimiter goes through
 * showReadOutcome, which either rebuilds the grid from the model or hides it and warns. Edits
 * travel from the grid to the model, and the model's signals bring flags and column choices back
 * through reloadFlags and reloadFieldPopups, with reloading_ keeping the redraw from being taken
 * for an edit. The direct import and the review both end in importFinished, which selects the new
 * category and closes the sheet.
 */
#include "backup/ui/CSVImportWindowController.h"

#include "backup/csv/CSVManager.h"
#include "backup/ui/BackupFilePanels.h"
#include "backup/ui/BackupSheetKit.h"
#include "browser/review/NewItemCreationWorkflowViewController.h"
#include "model/categories/CurrentCategoryManager.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "shell/logic/WindowManager.h"
#include "store/resources/LocaleManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using BackupSheetKit::translated;

namespace {

// The header table's fixed height is this plus its frame on both sides: with a frame of 1 pixel,
// 28 + 2 = 30.
constexpr int kHeaderRowHeight = 28;
// The grid adds 4 pixels to this, so its rows are 23 high.
constexpr int kDataRowHeight = 19;
// The sheet's height while the grid and the two import buttons are hidden.
constexpr int kCollapsedHeight = 188;
// Tall enough for the grid, short enough for the sheet to fit over the main window at its smallest.
constexpr int kExpandedHeight = 600;

// What a column's pop-up shows for a choice: the title as it is, a field by its normalised key's translation.
QString fieldTitle(const QString& name) {
    // The title's name is itself the key to translate; a template field's name has to be
    // normalised first, or the lookup would use a different key.
    if (name == CSVImportModel::kTitle)
        return LocaleManager::translate(name);
    return LocaleManager::translate(CSVManager::normalizeString(name));
}

// A null category, or one without a localized name, leaves the quotes in the sentence empty
// instead of failing.
QString successMessage(const CatICPtr& category) {
    return translated("All the selected CSV's items were successfully imported in a new category called: \"%1\".")
        .arg(category ? category->localizedName().value_or(QString()) : QString());
}

} // namespace

// Widgets are built first, then connected, and displayDataTable comes last because it touches the
// grid, the spinner and both import buttons. The delimiter, template and field pop-ups are
// connected through activated, which Qt emits for the user's choices only, so setting their index
// from code does not come back here as a new choice.
CSVImportWindowController::CSVImportWindowController(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CSVImportWindowController"));
    setWindowTitle(translated("Import CSV"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The import form is the first page and so the one shown at the start; buttonPreviewClick adds
    // the review as another page and reviewCancelled turns back to this one.
    pages_ = new QStackedWidget(this);
    outer->addWidget(pages_);

    importLayoutView_ = new QWidget(pages_);
    importLayoutView_->setObjectName(QStringLiteral("importLayoutView"));
    pages_->addWidget(importLayoutView_);
    QVBoxLayout* layout = BackupSheetKit::sheetLayout(importLayoutView_);
    layout->addWidget(BackupSheetKit::titleLabel(translated("Import CSV"), importLayoutView_));

    // Step 1: the file.
    layout->addWidget(BackupSheetKit::textLabel(translated("1 - Select the file to Import"),
                                                QStringLiteral("textFieldStep1"), importLayoutView_));
    auto* fileRow = new QHBoxLayout;
    pathLabel_ = BackupSheetKit::textLabel(QDir::toNativeSeparators(QDir::homePath()), QStringLiteral("pathControl"),
                                           importLayoutView_);
    pathLabel_->setWordWrap(false);
    pathLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fileOpenButton_ =
        BackupSheetKit::button(translated("Choose…"), QStringLiteral("fileOpenButton"), importLayoutView_);
    fileRow->addWidget(pathLabel_, 1);
    fileRow->addWidget(fileOpenButton_);
    layout->addLayout(fileRow);

    // Steps 2 and 3: delimiter and template.
    QFormLayout* form = BackupSheetKit::formLayout();
    delimiterPopup_ = new QComboBox(importLayoutView_);
    delimiterPopup_->setObjectName(QStringLiteral("buttonPopupDelimiters"));
    // Entries are added in the model's order, so an index in the pop-up is also the model's index
    // and can be passed on unchanged. The same holds for the templates below.
    for (const DelimiterHolder& holder : model_.delimiters())
        delimiterPopup_->addItem(holder.title());
    delimiterPopup_->setCurrentIndex(model_.selectedDelimiterIndex());
    templatesPopup_ = new QComboBox(importLayoutView_);
    templatesPopup_->setObjectName(QStringLiteral("templatesPopupButton"));
    for (const TemplateHolder& holder : model_.templates())
        templatesPopup_->addItem(holder.title());
    templatesPopup_->setCurrentIndex(model_.selectedTemplateIndex());
    templateDetails_ =
        BackupSheetKit::textLabel(model_.templateDetails(), QStringLiteral("templateDetailsLabel"), importLayoutView_);
    auto* templateRow = new QHBoxLayout;
    templateRow->addWidget(templatesPopup_);
    templateRow->addWidget(templateDetails_, 1);
    form->addRow(translated("2 - Choose your field delimiter"), delimiterPopup_);
    form->addRow(translated("3 - Choose your template"), templateRow);
    layout->addLayout(form);

    // Step 4: the grid, shown once a file gave rows.
    gridPart_ = new QWidget(importLayoutView_);
    gridPart_->setObjectName(QStringLiteral("gridPart"));
    auto* gridLayout = new QVBoxLayout(gridPart_);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(0);
    step4_ = BackupSheetKit::textLabel(translated("4 - Organize your data by selecting a field for each column. You "
                                                  "can edit your data by double-clicking on the cells."),
                                       QStringLiteral("textFieldStep4"), gridPart_);
    gridLayout->addWidget(step4_);
    gridLayout->addSpacing(6);
    // The field pop-ups sit in a one-row table of their own, so they stay in view while the rows
    // below scroll. Both tables must have the same number of columns and the same widths, which
    // buildTableView sees to.
    headerTable_ = new QTableWidget(1, 0, gridPart_);
    headerTable_->setObjectName(QStringLiteral("headerTableView"));
    headerTable_->horizontalHeader()->hide();
    headerTable_->verticalHeader()->hide();
    headerTable_->verticalHeader()->setDefaultSectionSize(kHeaderRowHeight);
    headerTable_->setSelectionMode(QAbstractItemView::NoSelection);
    // The bar is only hidden: it still exists and still scrolls the table, because the grid's
    // horizontal bar drives its value through the connection below.
    headerTable_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    headerTable_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    headerTable_->setFixedHeight(kHeaderRowHeight + 2 * headerTable_->frameWidth());
    // Both tables scroll by pixel, so one bar's value means the same offset in the other. By item,
    // a value of 40 would mean 40 columns, not 40 pixels.
    headerTable_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    dataTable_ = new QTableWidget(0, 0, gridPart_);
    dataTable_->setObjectName(QStringLiteral("dataTableView"));
    dataTable_->horizontalHeader()->hide();
    dataTable_->verticalHeader()->hide();
    dataTable_->verticalHeader()->setDefaultSectionSize(kDataRowHeight + 4);
    dataTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    dataTable_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    dataTable_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    dataTable_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    dataTable_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    dataTable_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The header row follows the grid sideways, never downwards.
    connect(dataTable_->horizontalScrollBar(), &QScrollBar::valueChanged, headerTable_->horizontalScrollBar(),
            &QScrollBar::setValue);
    gridLayout->addWidget(headerTable_);
    gridLayout->addWidget(dataTable_, 1);
    layout->addWidget(gridPart_, 1);

    gridMenu_ = new QMenu(this);
    gridMenu_->setObjectName(QStringLiteral("gridMenu"));
    gridMenu_->addAction(translated("Select"), this, [this] { updateSelectedRows(true); });
    gridMenu_->addAction(translated("Deselect"), this, [this] { updateSelectedRows(false); });
    // A scroll area reports the point in its viewport's coordinates, so it is the viewport that
    // has to map it to the screen.
    connect(dataTable_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { gridMenu_->popup(dataTable_->viewport()->mapToGlobal(at)); });

    cancelButton_ = BackupSheetKit::button(translated("Cancel"), QStringLiteral("buttonCancel"), importLayoutView_);
    previewButton_ =
        BackupSheetKit::button(translated("Preview Items"), QStringLiteral("buttonPreview"), importLayoutView_);
    importButton_ =
        BackupSheetKit::button(translated("Import Items"), QStringLiteral("buttonImport"), importLayoutView_);
    importButton_->setDefault(true);
    activityView_ = BackupSheetKit::progressBar(QStringLiteral("activityView"), importLayoutView_);
    // An empty range makes the bar a moving busy sign, as the import reports no progress.
    activityView_->setRange(0, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cancelButton_);
    buttons->addStretch(1);
    buttons->addWidget(activityView_);
    buttons->addWidget(previewButton_);
    buttons->addWidget(importButton_);
    layout->addLayout(buttons);

    connect(fileOpenButton_, &QPushButton::clicked, this, &CSVImportWindowController::fileOpenButtonPressed);
    connect(cancelButton_, &QPushButton::clicked, this, &CSVImportWindowController::buttonCancelClick);
    connect(previewButton_, &QPushButton::clicked, this, &CSVImportWindowController::buttonPreviewClick);
    connect(importButton_, &QPushButton::clicked, this, &CSVImportWindowController::buttonImportClick);
    connect(delimiterPopup_, &QComboBox::activated, this, [this](int index) {
        model_.setSelectedDelimiterIndex(index);
        showReadOutcome();
    });
    // A new template changes what the columns can be mapped to, not the rows, so only the pop-ups
    // are filled again; the cells and the column widths stay as buildTableView left them.
    connect(templatesPopup_, &QComboBox::activated, this, [this](int index) {
        model_.setSelectedTemplateIndex(index);
        templateDetails_->setText(model_.templateDetails());
        reloadFieldPopups();
    });
    // Qt emits itemChanged for changes made by code as well, so reloading_ tells them from the
    // user's. Column 0 carries the row's flag and the others carry text: typing in row 3, column 2
    // calls setCellText(3, 2, text), with no shift between grid and model.
    connect(dataTable_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (reloading_)
            return;
        if (item->column() == 0)
            model_.setRowFlag(item->row(), item->checkState() == Qt::Checked);
        else
            model_.setCellText(item->row(), item->column(), item->text());
    });
    // The grid's menu and the checkbox over the flags change the model only. They count on
    // flagsChanged to bring the new state back to the screen.
    connect(&model_, &CSVImportModel::flagsChanged, this, &CSVImportWindowController::reloadFlags);
    connect(&model_, &CSVImportModel::columnSelectionsChanged, this, &CSVImportWindowController::reloadFieldPopups);

    setMinimumWidth(760);
    displayDataTable(false);
}

CSVImportWindowController::~CSVImportWindowController() = default;

CSVImportWindowController* CSVImportWindowController::showSheet() {
    auto* sheet = new CSVImportWindowController;
    return BackupSheetKit::showSheet(sheet) ? sheet : nullptr;
}

// Column 0 holds the box for all rows, so it has no pop-up. A column past the end, or a call
// before the first grid is built, gives null as well, and callers must check for it.
QComboBox* CSVImportWindowController::fieldPopup(int column) const {
    return column > 0 ? qobject_cast<QComboBox*>(headerTable_->cellWidget(0, column)) : nullptr;
}

void CSVImportWindowController::fileOpenButtonPressed() {
    // The panel starts where the last file was, or in the home folder.
    const QFileInfo current(model_.filePath().isEmpty() ? QDir::homePath() : model_.filePath());
    // A folder is used as it is, a file gives the folder it lies in: /data/list.csv opens the
    // panel in /data.
    const QString start = current.isDir() ? current.absoluteFilePath() : current.absolutePath();
    // The panel answers through a callback, and the sheet may be gone by then. An empty path means
    // that nothing was chosen, and the present file and grid are kept.
    QPointer<CSVImportWindowController> self(this);
    BackupFilePanels::instance()->chooseCSVFile(this, start, [self](const QString& path) {
        if (self && !path.isEmpty())
            self->fileChosen(path);
    });
}

// The model reads the file first, since the delimiter it has selected afterwards is the one the
// pop-up must show. The path is shown even when the read gives no rows, so the label matches the
// file named in the warning.
void CSVImportWindowController::fileChosen(const QString& path) {
    model_.chooseFile(path);
    pathLabel_->setText(QDir::toNativeSeparators(path));
    delimiterPopup_->setCurrentIndex(model_.selectedDelimiterIndex());
    showReadOutcome();
}

// The pop-up is set before anything else because the warning takes the delimiter's name from its
// current text. When there are rows, the tables are filled before they are made visible.
void CSVImportWindowController::showReadOutcome() {
    delimiterPopup_->setCurrentIndex(model_.selectedDelimiterIndex());
    if (model_.isGridVisible()) {
        buildTableView();
        displayDataTable(true);
        return;
    }
    displayDataTable(false);
    // Both values go in with one call to arg, which replaces the two markers in a single pass.
    // With two calls in a row, a file called "50%2.csv" would have its own "%2" replaced by the
    // delimiter.
    QString message = translated("Unable to successfully parse the file \"%1\" \nusing the specified field delimiter: "
                                 "\"%2\".")
                          .arg(QFileInfo(model_.filePath()).fileName(), delimiterPopup_->currentText());
    // A file refused before any reading (too large, not UTF-8, a folder) says why.
    if (!model_.lastError().isEmpty())
        message += QStringLiteral("\n\n") + model_.lastError();
    BackupSheetKit::tell(translated("Warning"), message, this);
}

// The state is remembered so that reviewCancelled can bring back the right height and buttons
// after the review has changed the sheet's height.
void CSVImportWindowController::displayDataTable(bool show) {
    dataTableExpanded_ = show;
    gridPart_->setVisible(show);
    previewButton_->setVisible(show);
    importButton_->setVisible(show);
    activityView_->hide();
    setFixedHeight(show ? kExpandedHeight : kCollapsedHeight);
    updateImportButtonsStatus();
}

// Measures each row's text in this column, so the time it takes grows with the file. For mapped
// columns the translated field titles count too, which keeps the pop-up above readable even over
// short values; column 0 measures just "0" or "1".
int CSVImportWindowController::maxWidthForColumnAtIndex(int column) const {
    const QFontMetrics metrics(dataTable_->font());
    int width = 0;
    if (column > 0) {
        for (const QString& name : model_.templateFieldNames())
            width = std::max(width, metrics.horizontalAdvance(fieldTitle(name)));
    }
    for (int row = 0; row < model_.rowCount(); ++row) {
        const QString text = column == 0 ? QString::number(model_.rowFlag(row) ? 1 : 0) : model_.cellText(row, column);
        width = std::max(width, metrics.horizontalAdvance(text));
    }
    // The extra 70 pixels leave room beside the text: a widest text of 120 gives a column of 190.
    // Text wider than 400 gets a column of 400, so one long note cannot take over the grid.
    return width <= 400 ? width + 70 : 400;
}

// Makes both tables anew from the model. The column counts must be set before the widths and
// cells, and the pop-ups and flags are left blank here because the two reload calls at the end
// fill them in.
void CSVImportWindowController::buildTableView() {
    reloading_ = true;
    const int columns = model_.columnCount();
    const int rows = model_.rowCount();
    headerTable_->clear();
    dataTable_->clear();
    headerTable_->setColumnCount(columns);
    dataTable_->setColumnCount(columns);
    dataTable_->setRowCount(rows);
    for (int column = 0; column < columns; ++column) {
        const int width = maxWidthForColumnAtIndex(column);
        headerTable_->setColumnWidth(column, width);
        dataTable_->setColumnWidth(column, width);
    }

    importAll_ = new QCheckBox(headerTable_);
    importAll_->setObjectName(QStringLiteral("importAllCheckbox"));
    // The third state is there for reloadFlags to show a mix. The click handler does not read the
    // box, which Qt has already moved on by itself, but asks the model: state 1 clears every row,
    // 0 or a mix flags them all.
    importAll_->setTristate(true);
    importAll_->setToolTip(translated("Import every row"));
    // A click on a partly ticked box ticks every row; the user never sets the mixed state.
    connect(importAll_, &QCheckBox::clicked, this, [this] { model_.setAllRowFlags(model_.importAllState() != 1); });
    // A cell widget is stretched over its whole cell, so the box needs a holder with a layout to
    // sit in the middle.
    auto* allCell = new QWidget(headerTable_);
    auto* allLayout = new QHBoxLayout(allCell);
    allLayout->setContentsMargins(0, 0, 0, 0);
    allLayout->addWidget(importAll_, 0, Qt::AlignCenter);
    headerTable_->setCellWidget(0, 0, allCell);
    for (int column = 1; column < columns; ++column) {
        auto* popup = new QComboBox(headerTable_);
        popup->setObjectName(QStringLiteral("fieldChoice%1").arg(column));
        // The column is captured by value, as each pop-up has to report its own. When the model
        // turns a choice down, the pop-ups are set again from the model, which puts the former
        // choice back on screen.
        connect(popup, &QComboBox::activated, this, [this, popup, column](int index) {
            if (!model_.setColumnSelection(column, popup->itemData(index).toString()))
                reloadFieldPopups();
            updateImportButtonsStatus();
        });
        headerTable_->setCellWidget(0, column, popup);
    }

    for (int row = 0; row < rows; ++row) {
        auto* flag = new QTableWidgetItem;
        // Without the editable flag a double click on the flag cell opens no text editor; the cell
        // can only be ticked or highlighted.
        flag->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        dataTable_->setItem(row, 0, flag);
        for (int column = 1; column < columns; ++column)
            dataTable_->setItem(row, column, new QTableWidgetItem(model_.cellText(row, column)));
    }
    // The guard is held while cells are put in, as setItem also emits itemChanged and each text
    // would be written back to the model. It is lowered before the reload calls since reloadFlags
    // raises and lowers it itself.
    reloading_ = false;
    reloadFieldPopups();
    reloadFlags();
}

void CSVImportWindowController::reloadFieldPopups() {
    // Every pop-up lists "Select", then "Title" and the template's fields, and shows its column's choice.
    const QStringList choices = model_.columnChoices();
    for (int column = 1; column < model_.columnCount(); ++column) {
        QComboBox* popup = fieldPopup(column);
        if (!popup)
            continue;
        const QSignalBlocker blocker(popup);
        // Separators count as entries: "Select" is 0, the line below it 1, and the choices start
        // at 2. With two choices A and B the list is "Select", line, A, B, so the count is 2 + 2
        // and A is at index 2. A list that passes these tests is kept and just its current entry
        // is set.
        if (popup->count() != choices.size() + 2 || popup->itemData(2).toString() != choices.value(0) ||
            popup->itemData(popup->count() - 1).toString() != choices.value(choices.size() - 1)) {
            popup->clear();
            popup->addItem(translated("Select"), CSVImportModel::kSelect);
            popup->insertSeparator(1);
            for (const QString& name : choices) {
                if (name == CSVImportModel::kNote)
                    popup->insertSeparator(popup->count());
                popup->addItem(fieldTitle(name), name);
            }
        }
        // findData gives -1 when the column's field is not among the choices, for instance after a
        // change of template; the pop-up then falls back to entry 0, "Select". The model is not
        // changed here.
        popup->setCurrentIndex(std::max(0, popup->findData(model_.columnSelections().value(column))));
    }
    updateImportButtonsStatus();
}

// Copies the model's flags to the first column. Without the guard each setCheckState would come
// back as a user's tick and call setRowFlag. The loop stops at the shorter of the two row counts,
// so it can run while grid and model differ in size.
void CSVImportWindowController::reloadFlags() {
    reloading_ = true;
    for (int row = 0; row < dataTable_->rowCount() && row < model_.rowCount(); ++row) {
        if (QTableWidgetItem* flag = dataTable_->item(row, 0))
            flag->setCheckState(model_.rowFlag(row) ? Qt::Checked : Qt::Unchecked);
    }
    reloading_ = false;
    // There is no box before the first grid is built. Setting its state from code does not emit
    // clicked, so this cannot start another change of all rows.
    if (importAll_) {
        const int state = model_.importAllState();
        importAll_->setCheckState(state == 1 ? Qt::Checked : state == 0 ? Qt::Unchecked : Qt::PartiallyChecked);
    }
    updateImportButtonsStatus();
}

// selectedRows returns a list of its own, so the loop is not disturbed by redraws that the flag
// changes set off. The highlighting itself is left alone.
void CSVImportWindowController::updateSelectedRows(bool import) {
    const QModelIndexList rows = dataTable_->selectionModel()->selectedRows();
    for (const QModelIndex& index : rows)
        model_.setRowFlag(index.row(), import);
}

void CSVImportWindowController::updateImportButtonsStatus() {
    const bool can = model_.canImport();
    previewButton_->setEnabled(can);
    importButton_->setEnabled(can);
}

// While busy, the spinner takes the import button's place, and Cancel and the file button are off
// so the file and the sheet stay put until the rows are made. A successful import never switches
// this back, as the sheet closes.
void CSVImportWindowController::setBusy(bool busy) {
    activityView_->setVisible(busy);
    importButton_->setVisible(!busy);
    previewButton_->setEnabled(!busy && model_.canImport());
    cancelButton_->setEnabled(!busy);
    fileOpenButton_->setEnabled(!busy);
}

void CSVImportWindowController::buttonCancelClick() {
    WindowManager::sharedInstance().closeSheet();
}

void CSVImportWindowController::buttonImportClick() {
    if (!model_.canImport())
        return;
    setBusy(true);
    // The spinner is drawn before the rows are made.
    QPointer<CSVImportWindowController> self(this);
    // The import runs in one go on the GUI thread and blocks painting, hence the short wait. Since
    // the sheet is the timer's context, the call is dropped if the sheet is destroyed in the
    // meantime.
    QTimer::singleShot(100, this, [self] {
        if (!self)
            return;
        QString error;
        const CatICPtr category = self->model_.importFlaggedRows(&error);
        // A null category is the sign of failure and error holds the reason. The sheet is made
        // usable again before the alert, with the grid and its choices kept for another try.
        if (!category) {
            self->setBusy(false);
            BackupSheetKit::tell(translated("The import failed"), error, self.data());
            return;
        }
        self->importFinished(category);
    });
}

// The category is made before the review starts, because the review puts each accepted row into it
// through prepare.
void CSVImportWindowController::buttonPreviewClick() {
    if (!model_.canImport())
        return;
    const CatICPtr category = model_.createCategoryForImport();
    if (!category) {
        BackupSheetKit::tell(translated("The import failed"),
                             translated("The category for the import could not be made."), this);
        return;
    }
    const ItemICPtr templateIC = model_.selectedTemplate();
    // Each row is wrapped in a QVariant of its own. Appending the bare list would join its cells
    // to records: two rows of three cells would become six records instead of two.
    QVariantList records;
    for (const QVariantList& entry : model_.flaggedRows())
        records.append(QVariant(entry));
    // The template is captured once, so one review uses the same template throughout. The sheet is
    // captured as a plain pointer, which holds because the review becomes a child of pages_ and so
    // does not outlive the sheet.
    auto prepare = [this, templateIC](const QVariant& record, const CatICPtr& into) {
        return model_.createItemInCategory(into, templateIC, record.toList());
    };
    QPointer<CSVImportWindowController> self(this);
    auto* review = new NewItemCreationWorkflowViewController(records, category, prepare, {}, [self, category] {
        if (self)
            self->importFinished(category);
    });
    review->workflow().setMakeCurrentBlock({}); // the importer selects the category when it is done
    review->setCancelHandler([self] {
        if (self)
            self->reviewCancelled();
    });
    review_ = review;
    pages_->addWidget(review);
    pages_->setCurrentWidget(review);
    setFixedHeight(kExpandedHeight);
    // Started last, when both handlers are set and the page is on screen, so an early end of the
    // review already finds its way back to the sheet.
    review->startWorkflow();
}

void CSVImportWindowController::reviewCancelled() {
    // Back to the grid as it was; the review has taken its category away.
    pages_->setCurrentWidget(importLayoutView_);
    // This runs inside the review's own cancel handler, so deleting it at once would destroy an
    // object whose code is still running. review_ is cleared by hand because a QPointer stays set
    // until the delayed deletion happens.
    if (review_)
        review_->deleteLater();
    review_ = nullptr;
    displayDataTable(dataTableExpanded_);
}

// The refresh is posted before the category is made current. The sheet closes before the notice
// appears, which is why the notice gets no parent and its text is built from the category alone.
void CSVImportWindowController::importFinished(const CatICPtr& category) {
    NotificationCenter::defaultCenter().post(Notifications::REFRESH_DB);
    CurrentCategoryManager::sharedInstance().setCurrentCategoryIC(category);
    WindowManager::sharedInstance().closeSheet();
    BackupSheetKit::inform(translated("Items successfully imported!"), successMessage(category), nullptr);
}
