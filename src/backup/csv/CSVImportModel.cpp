/*
 * Turns a CSV file into a grid, lets each column be mapped to a template field, and makes one item
 * per flagged row. Choosing a file or delimiter reads the file and passes its rows to
 * setMatrixRows(), which rebuilds the grid, the flags and the column choices together. Grid column
 * 0 holds the import flag, so the file's first column is grid column 1, and columnSelections_ uses
 * the same numbering. importFlaggedRows() then makes a category and fills it, or discards it if an
 * item fails.
 */
#include "backup/csv/CSVImportModel.h"

#include "backup/csv/ImportCategory.h"

#include "model/items/FieldInteractionController.h"
#include "model/text/StringUtil.h"
#include "platform/Log.h"
#include "store/files/BestIconManager.h"
#include "store/resources/LocaleManager.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

namespace {

// The source address recorded for an icon picked from a "url" column (the icon is one of the application's own).
const QString kIconSourceAddress = QStringLiteral("https://icons.quivern.invalid/csv-import");

bool isPictureField(const QString& name) {
    for (const char* word : {"icon", "logo", "image"})
        if (StringUtil::contain(name, QString::fromLatin1(word)))
            return true;
    return false;
}

} // namespace

// The path starts at the home folder, which stands for "no file yet": the guess answers 0 for a
// folder and parsing reports that a file is needed.
CSVImportModel::CSVImportModel(QObject* parent)
    : QObject(parent), clock_([] { return QDateTime::currentDateTime(); }),
      delimiters_(DelimiterHolder::defaultDelimiters()), templates_(TemplateHolder::importTemplates()),
      filePath_(QDir::homePath()) {
    // The third template (Web Account in English) when all three are there, else the last one.
    if (!templates_.isEmpty())
        selectedTemplate_ = static_cast<int>(std::min<qsizetype>(2, templates_.size() - 1));
}

// Reading again rebuilds the grid, so cell edits, cleared flags and column choices are lost, even
// when the same index is chosen again.
void CSVImportModel::setSelectedDelimiterIndex(int index) {
    if (index < 0 || index >= delimiters_.size())
        return;
    selectedDelimiter_ = index;
    emit delimiterChanged(index);
    parseCSVFile();
}

// The column choices name fields of the previous template and would mean nothing in the new one.
// The grid and its flags don't depend on the template and stay.
void CSVImportModel::setSelectedTemplateIndex(int index) {
    if (index < 0 || index >= templates_.size())
        return;
    selectedTemplate_ = index;
    resetSelections();
    emit templateChanged(index);
    emit columnSelectionsChanged();
}

ItemICPtr CSVImportModel::selectedTemplate() const {
    return selectedTemplate_ >= 0 && selectedTemplate_ < templates_.size() ? templates_.at(selectedTemplate_).preview()
                                                                           : nullptr;
}

QStringList CSVImportModel::templateFieldNames() const {
    QStringList names;
    if (const ItemICPtr kind = selectedTemplate())
        for (const FieldICPtr& field : kind->FieldInteractionControllers())
            if (const QString name = field->name(); !isPictureField(name))
                names.append(name);
    return names;
}

// "Select" and the notes choice are not in this list; setColumnSelection() accepts them
// separately.
QStringList CSVImportModel::columnChoices() const {
    return QStringList{kTitle} + templateFieldNames();
}

QString CSVImportModel::templateDetails() const {
    // The added one is the title: six mappable fields are shown as seven.
    return LocaleManager::translate(QStringLiteral("Contains %d fields available for mapping"))
        .replace(QLatin1String("%d"), QString::number(templateFieldNames().size() + 1));
}

// The delimiter must be guessed before parsing, which splits the rows with whatever is selected.
// The file is read once for each of the two.
void CSVImportModel::chooseFile(const QString& path) {
    filePath_ = path;
    selectedDelimiter_ = guessUsedDelimiter();
    emit delimiterChanged(selectedDelimiter_);
    parseCSVFile();
}

// The count must be strictly higher to win, so a tie goes to the earlier delimiter: counts of 3, 5
// and 5 give index 1. Text without any delimiter gives 0. Quoted text is counted like the rest.
int CSVImportModel::guessDelimiterInText(const QString& text) {
    int best = 0;
    int bestCount = 0;
    const QList<DelimiterHolder> all = DelimiterHolder::defaultDelimiters();
    for (int i = 0; i < all.size(); ++i) {
        const int count = StringUtil::numberOfOccurrencesOfString(text, QString(QChar(all.at(i).value())));
        if (count > bestCount) {
            best = i;
            bestCount = count;
        }
    }
    return best;
}

int CSVImportModel::guessUsedDelimiter() const {
    if (QFileInfo(filePath_).isDir())
        return 0;
    try {
        const std::optional<QByteArray> bytes = CSVReader::readChecked(filePath_, nullptr, maxFileBytes_);
        // A file that can't be read counts as empty text and so gives 0. The reason is not kept
        // here; the parse that follows in chooseFile() reports its own.
        return guessDelimiterInText(bytes ? QString::fromUtf8(*bytes) : QString());
    } catch (const std::exception& e) {
        QV_LOG(QStringLiteral("exception while guessing the delimiter: %1").arg(QString::fromUtf8(e.what())));
        return 0;
    }
}

QList<QStringList> CSVImportModel::parseCSVFileWithLibrary(char16_t delimiter) {
    CSVReader::Result read = CSVReader::readFile(filePath_, delimiter, maxFileBytes_, gridLimits_);
    lastError_ = read.error;
    if (!read.ok())
        QV_LOG(QStringLiteral("no data loaded: %1").arg(read.error));
    // Short rows are filled up so that a column index valid in the first row is valid in all: rows
    // of 3, 5 and 4 cells all end with 5.
    qsizetype width = 0;
    for (const QStringList& row : read.rows)
        width = std::max(width, row.size());
    for (QStringList& row : read.rows)
        while (row.size() < width)
            row.append(QString());
    return read.rows;
}

bool CSVImportModel::parseCSVFile() {
    // The reader keeps the grid within its limits; what memory still runs out on is caught here, so that a file
    // never ends the application.
    try {
        QList<QStringList> rows;
        if (QFileInfo(filePath_).isDir())
            lastError_ = LocaleManager::translate(QStringLiteral("Please choose a file, not a folder."));
        else
            rows = parseCSVFileWithLibrary(delimiters_.at(selectedDelimiter_).value());
        // Only fills in a reason when none is set, so a more exact message from the reader is
        // kept.
        if (rows.isEmpty() && lastError_.isEmpty())
            lastError_ = LocaleManager::translate(QStringLiteral("The file holds no rows to import."));
        // Called for an empty result too, so that the grid of an earlier file doesn't stay on show
        // beside the new error.
        setMatrixRows(rows);
    } catch (const std::exception& e) {
        QV_LOG(QStringLiteral("exception during load of data: %1").arg(QString::fromUtf8(e.what())));
        lastError_ = LocaleManager::translate(QStringLiteral(
            "There is not enough memory to read this file. Split it into smaller files and import them one after the "
            "other."));
        setMatrixRows({});
    }
    return !matrix_.isEmpty();
}

// The row "a", "b" becomes 1, "a", "b", and three column choices go with it. The signals are sent
// last, when grid, flags and choices agree, since a listener may read any of them.
void CSVImportModel::setMatrixRows(const QList<QStringList>& rows) {
    matrix_.clear();
    for (const QStringList& row : rows) {
        QVariantList entry{1};
        for (const QString& text : row)
            entry.append(text);
        matrix_.append(entry);
    }
    // An empty grid keeps lastError_, which the caller has set just before.
    if (!matrix_.isEmpty())
        lastError_.clear();
    resetSelections();
    emit gridChanged();
    emit columnSelectionsChanged();
    emit flagsChanged();
}

// The first row's width stands for the whole grid, which holds because parsing pads the rows. The
// flag column is counted, so its choice exists and stays "Select".
void CSVImportModel::resetSelections() {
    const qsizetype columns = matrix_.isEmpty() ? 0 : matrix_.first().size();
    columnSelections_ = QStringList(columns, kSelect);
}

bool CSVImportModel::rowFlag(int row) const {
    return row >= 0 && row < matrix_.size() && matrix_.at(row).value(0).toInt() == 1;
}

void CSVImportModel::setRowFlag(int row, bool import) {
    if (row < 0 || row >= matrix_.size())
        return;
    matrix_[row][0] = import ? 1 : 0;
    emit flagsChanged();
}

void CSVImportModel::setAllRowFlags(bool import) {
    for (QVariantList& entry : matrix_)
        entry[0] = import ? 1 : 0;
    emit flagsChanged();
}

// An empty grid answers 1, because zero flagged rows equal zero rows; canImport() therefore tests
// for emptiness separately.
int CSVImportModel::importAllState() const {
    qsizetype flagged = 0;
    for (int row = 0; row < matrix_.size(); ++row)
        flagged += rowFlag(row) ? 1 : 0;
    if (flagged == matrix_.size())
        return 1;
    return flagged == 0 ? 0 : -1;
}

// Column 0 is refused because it holds the flag, not a text; setCellText() refuses it for the same
// reason.
QString CSVImportModel::cellText(int row, int column) const {
    if (row < 0 || row >= matrix_.size() || column < 1 || column >= matrix_.at(row).size())
        return {};
    return matrix_.at(row).at(column).toString();
}

void CSVImportModel::setCellText(int row, int column, const QString& text) {
    if (row < 0 || row >= matrix_.size() || column < 1 || column >= matrix_.at(row).size())
        return;
    // Changes the grid only; no signal is sent for an edited cell.
    matrix_[row][column] = text;
}

bool CSVImportModel::setColumnSelection(int column, const QString& choice) {
    if (column < 1 || column >= columnSelections_.size())
        return false;
    if (choice != kSelect && choice != kNote && !columnChoices().contains(choice))
        return false;
    // A title or field can come from one column only, so its earlier holder is released first. If
    // that is this very column, it is set again just below. Notes are left out because several
    // columns may feed them.
    if (choice != kSelect && choice != kNote)
        for (QString& other : columnSelections_)
            if (other == choice)
                other = kSelect;
    columnSelections_[column] = choice;
    emit columnSelectionsChanged();
    return true;
}

// One mapped column is enough, even if it only feeds the notes; a title is not required.
bool CSVImportModel::canImport() const {
    const bool mapped = std::any_of(columnSelections_.cbegin(), columnSelections_.cend(),
                                    [](const QString& choice) { return choice != kSelect; });
    return mapped && importAllState() != 0 && !matrix_.isEmpty();
}

QList<QVariantList> CSVImportModel::flaggedRows() const {
    QList<QVariantList> rows;
    for (int row = 0; row < matrix_.size(); ++row)
        if (rowFlag(row))
            rows.append(matrix_.at(row));
    return rows;
}

QString CSVImportModel::generateNameForCategory() const {
    return LocaleManager::translate(QStringLiteral("CSV Import - %@"))
        .replace(QLatin1String("%@"), clock_().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")));
}

CatICPtr CSVImportModel::createCategoryForImport() const {
    return ImportCategory::create(generateNameForCategory());
}

// Returns null if the item can't be created or committed. It doesn't clean up after a failed
// commit; importFlaggedRows() does that by discarding the category.
ItemICPtr CSVImportModel::createItemInCategory(const CatICPtr& category, const ItemICPtr& templateIC,
                                               const QVariantList& entry) const {
    ItemICPtr item = ItemInterationController::createNewItemInterationControllerIntoCatIC(category, templateIC);
    if (!item)
        return nullptr;
    // indexOf() gives -1 when no column is the title, and 0 would be the flag column, so only
    // positive positions count.
    const int titleColumn = static_cast<int>(columnSelections_.indexOf(kTitle));
    if (titleColumn > 0 && titleColumn < entry.size())
        item->setTitle(entry.at(titleColumn).toString());
    QString notes;
    for (int column = 0; column < columnSelections_.size() && column < entry.size(); ++column) {
        const QString& choice = columnSelections_.at(column);
        const QString text = entry.at(column).toString();
        if (choice == kSelect || choice == kTitle)
            continue;
        if (choice == kNote) {
            // Each note text ends with a carriage return: columns holding "a", "" and "b" give
            // "a\rb\r", the empty one adding nothing.
            if (!text.isEmpty())
                notes += text + QLatin1Char('\r');
            continue;
        }
        item->setValueForFieldName(text, choice);
        // Any spelling such as "URL" counts. If no icon is found for the address, the one the item
        // already has is left alone.
        if (choice.toLower() == QLatin1String("url")) {
            const QImage icon = BestIconManager::iconWithName(text);
            if (!icon.isNull())
                item->setIcon(icon, kIconSourceAddress);
        }
    }
    // Written once after the loop, when all note columns have been gathered, and also when the
    // text is empty.
    item->setValueForFieldName(notes, kNote);
    if (!item->commitChangesWithChangeNotification(false))
        return nullptr;
    return item;
}

// All or nothing: the first failed row discards the category and ends the loop. A missing template
// is reported with the same message as a category that couldn't be made. With no row flagged the
// result is an empty category, which canImport() is there to prevent. On success the error text is
// set to empty.
CatICPtr CSVImportModel::importFlaggedRows(QString* error) const {
    const ItemICPtr kind = selectedTemplate();
    CatICPtr category = kind ? createCategoryForImport() : nullptr;
    QString failure = category ? QString() : ImportCategory::creationFailedMessage();
    for (const QVariantList& entry : category ? flaggedRows() : QList<QVariantList>{}) {
        if (!createItemInCategory(category, kind, entry)) {
            failure = ImportCategory::itemFailedMessage();
            ImportCategory::discard(category);
            category = nullptr;
            break;
        }
    }
    if (error)
        *error = failure;
    return category;
}
