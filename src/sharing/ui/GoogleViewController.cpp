/*
 * Shows the picture picker: a search field with a grid of thumbnails, and a button for a picture
 * file. A search fills the grid page by page through callbacks on the main thread, and the item
 * used is then read in full size; both this way and the file end in the `chosen_` callback.
 * Callbacks can arrive after the picker is gone or after a newer search has begun, so they check
 * the shared `alive_` flag and, for searches, the generation number before they touch the widgets.
 */
#include "sharing/ui/GoogleViewController.h"

#include "backup/ui/BackupFilePanels.h"
#include "backup/ui/BackupSheetKit.h"
#include "sharing/imagesearch/GooglePage.h"
#include "sharing/imagesearch/GoogleThumbnail.h"
#include "sharing/imagesearch/GoogleUtil.h"
#include "sharing/imagesearch/PictureLoader.h"

#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using BackupSheetKit::translated;

namespace {

// Side of a thumbnail in pixels; a grid cell adds 16 and measures 112.
constexpr int kThumbnail = 96;
// The grid shows the first pages of a search; more would only scroll.
constexpr int kPages = 3;
// Holds the full picture's address of a grid item, written by addResult() and read by
// useSelected().
const int kAddressRole = Qt::UserRole;

// Builds a sample address and looks only at whether it is empty, which happens when no host is
// set. Nothing is sent, so the text and the size do not matter.
bool serviceConfigured() {
    return !GoogleUtil::requestUrl(0, QStringLiteral("x"), GoogleUtil::googleSize(), false, false).isEmpty();
}

} // namespace

GoogleViewController::GoogleViewController(const QString& searchText, PictureSearchServices::Chosen chosen,
                                           QWidget* parent)
    : QWidget(parent), chosen_(std::move(chosen)) {
    setObjectName(QStringLiteral("GoogleViewController"));
    search_ = new QLineEdit(searchText, this);
    search_->setObjectName(QStringLiteral("searchField"));
    search_->setPlaceholderText(translated("Search pictures"));
    search_->setClearButtonEnabled(true);
    searchButton_ = BackupSheetKit::button(translated("Search"), QStringLiteral("searchButton"), this);
    connect(search_, &QLineEdit::returnPressed, this, &GoogleViewController::startSearch);
    connect(searchButton_, &QPushButton::clicked, this, &GoogleViewController::startSearch);
    auto* top = new QHBoxLayout;
    top->addWidget(search_, 1);
    top->addWidget(searchButton_);

    results_ = new QListWidget(this);
    results_->setObjectName(QStringLiteral("results"));
    results_->setViewMode(QListView::IconMode);
    results_->setIconSize(QSize(kThumbnail, kThumbnail));
    results_->setGridSize(QSize(kThumbnail + 16, kThumbnail + 16));
    results_->setResizeMode(QListView::Adjust);
    results_->setMovement(QListView::Static);
    results_->setUniformItemSizes(true);
    connect(results_, &QListWidget::itemDoubleClicked, this, &GoogleViewController::useSelected);
    // `use_` is created further down; the slot reads the member when the selection changes, and
    // the list has no items before the button exists.
    connect(results_, &QListWidget::itemSelectionChanged, this,
            [this] { use_->setEnabled(!results_->selectedItems().isEmpty()); });

    status_ = BackupSheetKit::textLabel(QString(), QStringLiteral("statusLabel"), this);
    chooseFile_ = BackupSheetKit::button(translated("Choose a File…"), QStringLiteral("chooseFileButton"), this);
    // The panel answers later, through the same port as the other file panels, so a lock can cancel it; the
    // picker may be gone by then.
    connect(chooseFile_, &QPushButton::clicked, this, [this] {
        BackupFilePanels::instance()->chooseFile(this, translated("Choose a Picture"),
                                                 translated("Pictures (*.png *.jpg *.jpeg *.gif *.bmp)"),
                                                 [picker = QPointer(this)](const QString& path) {
                                                     // An empty path leaves the picker as it was.
                                                     if (picker && !path.isEmpty())
                                                         picker->useFile(path);
                                                 });
    });
    use_ = BackupSheetKit::button(translated("Use Picture"), QStringLiteral("useButton"), this);
    use_->setEnabled(false);
    use_->setDefault(true);
    connect(use_, &QPushButton::clicked, this, &GoogleViewController::useSelected);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(chooseFile_);
    bottom->addStretch(1);
    bottom->addWidget(use_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);
    layout->addLayout(top);
    layout->addWidget(results_, 1);
    layout->addWidget(status_);
    layout->addLayout(bottom);
    setMinimumWidth(500);

    // Without a search host the picker shrinks to choosing a file: the grid is hidden, the larger
    // minimum height is not set and no search starts.
    if (!serviceConfigured()) {
        search_->setEnabled(false);
        searchButton_->setEnabled(false);
        results_->setVisible(false);
        setStatus(translated("No picture search service is set. Enter one in the Sharing preferences, or choose a "
                             "picture file of this computer."));
        return;
    }
    setMinimumHeight(400);
    // A text handed in by the caller is searched for straight away.
    if (!search_->text().trimmed().isEmpty())
        startSearch();
}

// Pending callbacks hold copies of the shared flag, so it outlives the picker and tells them to
// leave the members alone. They run on the main thread like this destructor, so a plain bool is
// enough.
GoogleViewController::~GoogleViewController() {
    *alive_ = false;
}

void GoogleViewController::setStatus(const QString& text) {
    status_->setText(text);
    // An empty text hides the label, which gives its room back to the grid.
    status_->setVisible(!text.isEmpty());
}

void GoogleViewController::startSearch() {
    const QString text = search_->text().trimmed();
    if (text.isEmpty() || !serviceConfigured())
        return;
    results_->clear();
    use_->setEnabled(false);
    setStatus(translated("Searching…"));
    // Marks the callbacks of this search. If a second search raises the number from 1 to 2, the
    // first one's callbacks still hold 1 and drop out at their next call.
    const int generation = ++generation_;
    std::shared_ptr<bool> alive = alive_;
    // Shared, so that copies of the callback go on counting together.
    auto pages = std::make_shared<int>(0);
    GoogleUtil::enumeratePagesForSearch(
        text,
        [this, alive, generation, pages](GooglePage& page, bool* stop) {
            // The flag has to be tested first, since reading `generation_` needs a living picker.
            // Setting `stop` also spares the remaining requests of an outdated search.
            if (!*alive || generation != generation_) {
                *stop = true;
                return;
            }
            // A page without thumbnails counts as well. The third page brings the count to 3,
            // which reaches kPages and ends the enumeration.
            for (const GoogleThumbnail& result : page.googleThumbnails.value_or(QList<GoogleThumbnail>()))
                addResult(result);
            *stop = ++*pages >= kPages;
        },
        [this, alive, generation](const QString&, const std::optional<GoogleError>& error) {
            // A stopped search still completes, so without this check an old one could overwrite
            // the status of the new one.
            if (!*alive || generation != generation_)
                return;
            // An error is shown only while the grid is empty; once there are results, they stay
            // and the status is cleared.
            if (error && results_->count() == 0)
                setStatus(error->errorMessage.isEmpty() ? translated("The picture search did not answer.")
                                                        : error->errorMessage);
            else
                setStatus(results_->count() == 0 ? translated("No picture was found.") : QString());
        });
}

void GoogleViewController::addResult(const GoogleThumbnail& result) {
    // A result without a full picture address gets no item, as there would be nothing to read when
    // it is used.
    const QStringList addresses = result.imagesURL();
    if (addresses.isEmpty())
        return;
    // Passing the list as parent adds the item to it and gives it ownership. The label is cut to
    // 24 characters; the tool tip keeps the whole title.
    auto* item = new QListWidgetItem(result.title.left(24), results_);
    item->setToolTip(result.title);
    item->setData(kAddressRole, addresses.first());
    // Each thumbnail is read by its own loader, which goes with the picker.
    auto* loader = new PictureLoader(this);
    connect(loader, &PictureLoader::imageChanged, this, [this, loader, item] {
        // Setting an address first announces an empty picture, which must not become the icon.
        if (results_->row(item) >= 0 && !loader->image().isNull())
            item->setIcon(QIcon(QPixmap::fromImage(loader->image())));
    });
    // The thumbnail comes first and the full picture is its fall-back; without a thumbnail address
    // both entries are the full picture's.
    loader->setObjectValue(
        QStringList{result.thumbnailURL.isEmpty() ? addresses.first() : result.thumbnailURL, addresses.first()});
}

// Reached by the button and by a double click.
void GoogleViewController::useSelected() {
    const QList<QListWidgetItem*> selected = results_->selectedItems();
    if (selected.isEmpty())
        return;
    // A fresh result with just the address is enough, since the download reads no other field. The
    // callback holds it too, so the address reported at the end belongs to the picture read, even
    // if the selection has changed meanwhile.
    auto result = std::make_shared<GoogleThumbnail>();
    result->imageURL = selected.first()->data(kAddressRole).toString();
    setStatus(translated("Reading the picture…"));
    use_->setEnabled(false);
    std::shared_ptr<bool> alive = alive_;
    GoogleThumbnail::downloadFullSizeImageWithCompletion(result, [this, alive, result](const QImage& image) {
        if (!*alive)
            return;
        // Done before the null check, so another picture can be used after a failure.
        use_->setEnabled(true);
        if (image.isNull()) {
            setStatus(translated("This picture could not be read. Choose another one."));
            return;
        }
        setStatus(QString());
        if (chosen_)
            chosen_(image, result->imageURL);
    });
}

void GoogleViewController::useFile(const QString& path) {
    QImageReader reader(path);
    // Applies the orientation stored in the file; otherwise a photograph taken with a turned
    // camera would come out sideways.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        setStatus(translated("This file is not a picture that can be read."));
        return;
    }
    setStatus(QString());
    // The empty address tells the receiver that the picture did not come from the web.
    if (chosen_)
        chosen_(image, QString());
}

void PictureSearchInstaller::install() {
    PictureSearchServices::setInstance(std::make_shared<PictureSearchInstaller>());
}

QString PictureSearchInstaller::searchTextForTitle(const QString& title) const {
    // The text may be empty, and the picker then opens without starting a search.
    return GoogleUtil::googleCriteriaWithTitle(title);
}

QWidget* PictureSearchInstaller::makePictureSearch(const QString& searchText, Chosen chosen) {
    // Created without a parent, so the caller has to put it into a window or delete it.
    return new GoogleViewController(searchText, std::move(chosen));
}
