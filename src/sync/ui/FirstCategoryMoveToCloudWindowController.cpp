/*
 * Runs the sheet through up to three phases: waiting for cloud items, choosing categories, and
 * moving them. The waiting phase reports progress and its end by signals, and its end opens the
 * list; when no wait is needed the list opens at once. Check boxes write straight into the shared
 * row objects, so the rows, not the widgets, decide what OK hands to the worker. The worker's end
 * closes the sheet, which cannot be dismissed by the user while a move is running.
 */
#include "sync/ui/FirstCategoryMoveToCloudWindowController.h"

#include "sync/CategoryMoveWaitingPhase.h"

#include "model/categories/CategoryInteractionController.h"
#include "shell/logic/WindowManager.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString translated(const char* text) {
    return QCoreApplication::translate("Synchronization", text);
}

// Item data slot that holds the plain pointer to an item's row; section headers leave it unset.
constexpr int RowRole = Qt::UserRole + 1;

} // namespace

FirstCategoryMoveToCloudWindowController::FirstCategoryMoveToCloudWindowController(QString cloudName, bool keep,
                                                                                   qint64 remoteItems, Lists lists,
                                                                                   CategoryMoveWorker::Ports movePorts,
                                                                                   QWidget* parent,
                                                                                   CategoryMoveWorker::Timing timing)
    : QDialog(parent), cloudName_(std::move(cloudName)), lists_(std::move(lists)) {
    setObjectName(QStringLiteral("FirstCategoryMoveToCloudWindowController"));
    // The widgets must exist before anything below runs, since the signal handlers and both
    // branches of the start use them.
    build();
    worker_ = new CategoryMoveWorker(std::move(movePorts), timing, this);
    connect(worker_, &CategoryMoveWorker::finished, this, [this] {
        // Cleared before the sheet closes, because reject() ignores requests as long as this is
        // set.
        moving_ = false;
        WindowManager::sharedInstance().closeSheet();
    });

    // With `keep` the count passed on is 0, whatever was found in the cloud.
    waiting_ = new CategoryMoveWaitingPhase(cloudName_, keep ? 0 : remoteItems, 10000, this);
    connect(waiting_, &CategoryMoveWaitingPhase::progressChanged, this,
            [this](qint64 arrived) { progress_->setValue(int(arrived)); });
    connect(waiting_, &CategoryMoveWaitingPhase::skipAllowed, this, [this] { skip_->setEnabled(true); });
    connect(waiting_, &CategoryMoveWaitingPhase::finished, this,
            &FirstCategoryMoveToCloudWindowController::showSelection);
    // A true result means there is something to wait for: the list stays hidden and both buttons
    // are off. Skip comes on when the phase allows it, OK only when the list is shown.
    if (waiting_->start()) {
        description_->setText(translated("%1 items were detected.").arg(cloudName_));
        waitingLabel_->setText(
            QStringLiteral("%1\n\n%2...")
                .arg(translated("The %1 items are downloading.").arg(cloudName_), translated("Please wait")));
        // The bar counts items: with 40 expected and 10 arrived it stands at a quarter.
        progress_->setRange(0, int(remoteItems));
        progress_->setValue(0);
        ok_->setEnabled(false);
        skip_->setEnabled(false);
        listBox_->hide();
    } else {
        showSelection();
    }
    // Filled in both cases, so the list is ready behind the waiting view when that phase ends.
    fillOutline();
    selectionObserver_ = NotificationCenter::defaultCenter().addObserver(
        CategoryToMoveObject::CategoryToMoveSelectionChanged, [this](const Notification&) { updateSelectAll(); }, {},
        this);
}

FirstCategoryMoveToCloudWindowController::~FirstCategoryMoveToCloudWindowController() = default;

bool FirstCategoryMoveToCloudWindowController::isWaiting() const {
    return waiting_ && waiting_->isWaiting();
}

void FirstCategoryMoveToCloudWindowController::build() {
    setWindowTitle(translated("Initialize %1 storage").arg(cloudName_));
    setMinimumWidth(460);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);
    title_ = new QLabel(QStringLiteral("<b>%1</b>").arg(translated("Initialize %1 storage").arg(cloudName_)), this);
    description_ = new QLabel(this);
    description_->setWordWrap(true);
    layout->addWidget(title_);
    layout->addWidget(description_);

    // The waiting view and the list box are separate containers, so a change of phase only hides
    // one and shows the other. The waiting view serves twice, for the download and later for the
    // move.
    waitingView_ = new QWidget(this);
    auto* waitingLayout = new QVBoxLayout(waitingView_);
    waitingLayout->setContentsMargins(0, 0, 0, 0);
    waitingLabel_ = new QLabel(waitingView_);
    waitingLabel_->setWordWrap(true);
    progress_ = new QProgressBar(waitingView_);
    progress_->setTextVisible(false);
    waitingLayout->addWidget(waitingLabel_);
    waitingLayout->addWidget(progress_);
    layout->addWidget(waitingView_);

    listBox_ = new QWidget(this);
    auto* listLayout = new QVBoxLayout(listBox_);
    listLayout->setContentsMargins(0, 0, 0, 0);
    outline_ = new QTreeWidget(listBox_);
    outline_->setHeaderHidden(true);
    outline_->setRootIsDecorated(false);
    // Rows are chosen by their check boxes; a highlighted line would suggest a second kind of
    // choice.
    outline_->setSelectionMode(QAbstractItemView::NoSelection);
    outline_->setMinimumSize(420, 220);
    listLayout->addWidget(outline_);
    auto* selectAllRow = new QHBoxLayout();
    selectAll_ = new QCheckBox(QStringLiteral("%1:").arg(translated("Select all")), listBox_);
    selectAll_->setTristate(true);
    selectAllRow->addWidget(selectAll_);
    selectAllRow->addStretch(1);
    listLayout->addLayout(selectAllRow);
    layout->addWidget(listBox_, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    skip_ = new QPushButton(translated("Skip"), this);
    ok_ = new QPushButton(translated("OK"), this);
    ok_->setDefault(true);
    buttons->addWidget(skip_);
    buttons->addWidget(ok_);
    layout->addLayout(buttons);

    connect(skip_, &QPushButton::clicked, this, &FirstCategoryMoveToCloudWindowController::skip);
    connect(ok_, &QPushButton::clicked, this, &FirstCategoryMoveToCloudWindowController::okButtonPressed);
    // Bound to clicked, which Qt emits for user clicks but not for setCheckState().
    // updateSelectAll() can therefore set the box without changing the rows in turn.
    connect(selectAll_, &QCheckBox::clicked, this, &FirstCategoryMoveToCloudWindowController::selectAllValueChanged);
    connect(outline_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        // Headers carry no pointer and give null here. The pointers of the other items stay valid
        // because lists_ holds the rows as long as the sheet exists.
        auto* row = static_cast<CategoryToMoveObject*>(item->data(0, RowRole).value<void*>());
        if (row && row->isSelectable())
            row->setIsSelected(item->checkState(0) == Qt::Checked);
    });
}

void FirstCategoryMoveToCloudWindowController::addSection(const QString& title, const CategoryToMoveList& rows) {
    // An empty list gets no header, so a cloud without categories does not appear at all.
    if (rows.isEmpty())
        return;
    auto* header = new QTreeWidgetItem(outline_, {title});
    QFont bold = header->font(0);
    bold.setBold(true);
    header->setFont(0, bold);
    // Enabled alone leaves the header readable but with no check box to click.
    header->setFlags(Qt::ItemIsEnabled);
    for (const auto& row : rows) {
        const auto name = row->catIC() ? row->catIC()->localizedName().value_or(QString()) : QString();
        auto* item = new QTreeWidgetItem(header, {name});
        item->setData(0, RowRole, QVariant::fromValue(static_cast<void*>(row.get())));
        // A row that cannot be selected keeps its check box but is not enabled, so it shows its
        // state and takes no clicks.
        Qt::ItemFlags flags = Qt::ItemIsUserCheckable;
        if (row->isSelectable())
            flags |= Qt::ItemIsEnabled;
        item->setFlags(flags);
        item->setCheckState(0, row->isSelected() ? Qt::Checked : Qt::Unchecked);
        item->setSizeHint(0, QSize(0, 32));
    }
}

void FirstCategoryMoveToCloudWindowController::fillOutline() {
    // Building the items sets their check states, which would emit itemChanged and write back into
    // the rows; the signals stay blocked until the list is complete.
    const QSignalBlocker quiet(outline_);
    outline_->clear();
    addSection(lists_.computerName, lists_.local);
    addSection(translated("Stored on Dropbox"), lists_.dropbox);
    addSection(translated("Stored on iCloud"), lists_.iCloud);
    outline_->expandAll();
}

// Entered either from the constructor or when waiting ends, so it sets every widget the waiting
// phase may have changed.
void FirstCategoryMoveToCloudWindowController::showSelection() {
    waitingView_->hide();
    skip_->hide();
    listBox_->show();
    ok_->setEnabled(true);
    description_->setText(translated("Select which categories will be initially moved to %1. You can then edit this "
                                     "setting from each category details screen.")
                              .arg(cloudName_));
    // Prepared now for the move: the waiting view is hidden here and comes back with this text
    // after OK.
    waitingLabel_->setText(translated("The selected categories are moved to %1.\n\nPlease wait...").arg(cloudName_));
}

void FirstCategoryMoveToCloudWindowController::skip() {
    // During the wait only the phase is told, and its finished signal leads to the list; otherwise
    // the list is opened directly.
    if (waiting_->isWaiting())
        waiting_->skip();
    else
        showSelection();
}

void FirstCategoryMoveToCloudWindowController::updateSelectAll() {
    using CategoryMoveSelection::State;
    // Only the local rows count, since those in the clouds are shown for information and cannot be
    // moved from here.
    const State state = CategoryMoveSelection::selectAllState(lists_.local);
    selectAll_->setCheckState(state == State::On      ? Qt::Checked
                              : state == State::Mixed ? Qt::PartiallyChecked
                                                      : Qt::Unchecked);
}

void FirstCategoryMoveToCloudWindowController::selectAllValueChanged() {
    using CategoryMoveSelection::State;
    // Clicking a mixed box selects everything.
    const Qt::CheckState shown = selectAll_->checkState();
    // Qt steps a three-state box from unchecked to partial, to checked, and back to unchecked. A
    // click on an empty box thus arrives as partial and on a mixed one as checked, and both mean
    // On; only a click on a full box arrives as unchecked and means Off.
    const State state =
        CategoryMoveSelection::selectAllValueChanged(lists_.local, shown == Qt::Unchecked ? State::Off : State::On);
    // Replaces the partial mark that a click on an empty box leaves behind with the state the rows
    // really got.
    selectAll_->setCheckState(state == State::On ? Qt::Checked : Qt::Unchecked);
    // The rows changed without their items knowing, so the items are built again from them.
    fillOutline();
}

void FirstCategoryMoveToCloudWindowController::okButtonPressed() {
    const CategoryToMoveList chosen = CategoryMoveSelection::rowsToMove(lists_.local);
    // Choosing nothing is a valid answer: the sheet closes and the worker is not started.
    if (chosen.isEmpty()) {
        WindowManager::sharedInstance().closeSheet();
        return;
    }
    QList<CategoryMoveWorker::CatICPtr> categories;
    for (const auto& row : chosen)
        categories << row->catIC();
    ok_->setEnabled(false);
    listBox_->hide();
    waitingView_->show();
    // An empty range makes Qt show a busy bar, as no count is reported during the move.
    progress_->setRange(0, 0);
    moving_ = worker_->start(categories);
}

// Qt brings the Escape key and the closing of the window here, so this one check covers both.
void FirstCategoryMoveToCloudWindowController::reject() {
    // While categories move the sheet stays; the worker closes it.
    if (moving_)
        return;
    QDialog::reject();
}
