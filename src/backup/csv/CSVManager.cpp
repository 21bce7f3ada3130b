/*
 * Exports items as a semicolon-separated UTF-8 file with one column for each distinct field name.
 * readItem() first copies an item into plain values; columnKeys() then gathers the columns over
 * all items, rowForItem() fills a row by key, and buildMatrixWithKeys() puts the cells in column
 * order for writing. exportItemsNow() does all of this on the calling thread. exportItems() reads
 * there too, but writes on a pool thread and posts the result back to the application's thread.
 */
#include "backup/csv/CSVManager.h"

#include "model/items/FieldInteractionController.h"
#include "store/resources/LocaleManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QSaveFile>
#include <QSet>
#include <QThreadPool>

namespace {

const QString kTitle = QStringLiteral("Title");
const QString kTemplate = QStringLiteral("Template");
const QString kUrl = QStringLiteral("url");

// Besides the separator and the quote, any line-breaking character calls for quotes, the Unicode
// ones included. A comma doesn't: "a,b" is written as it is, "a;b" is quoted.
bool needsQuotes(const QString& cell) {
    for (const QChar c : cell) {
        const char16_t u = c.unicode();
        if (u == u';' || u == u'"' || (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029)
            return true;
    }
    return false;
}

// Why a file could not be written, in words for the user and without its path: the two mistakes of a chosen place
// said plainly, else the system's reason.
QString writeFailure(const QString& path, const QString& systemReason) {
    const QFileInfo target(path);
    if (target.isDir())
        return LocaleManager::translate(QStringLiteral("a folder of that name is already there."));
    if (!target.absoluteDir().exists())
        return LocaleManager::translate(QStringLiteral("the folder it goes in does not exist."));
    return systemReason;
}

} // namespace

QString CSVManager::getFileNameForItemsCount(int count, const QDateTime& now) {
    return QStringLiteral("%1_(%2_items).csv").arg(now.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"))).arg(count);
}

// Brings different spellings of a field name into one column: "DOB" and "Date Of Birth" both give
// "dateofbirth", and "Card #" gives "cardnumber". The aliases are looked up last because their
// keys are in lower case and without spaces.
QString CSVManager::normalizeString(const QString& fieldName) {
    QString key = fieldName;
    key.remove(QLatin1Char(' '));
    key.replace(QLatin1Char('#'), QStringLiteral("number"));
    key = key.toLower();
    static const QHash<QString, QString> aliases{{QStringLiteral("dob"), QStringLiteral("dateofbirth")},
                                                 {QStringLiteral("pob"), QStringLiteral("placeofbirth")},
                                                 {QStringLiteral("doe"), QStringLiteral("dateofexpiry")},
                                                 {QStringLiteral("licenceplate"), QStringLiteral("licenseplate")}};
    return aliases.value(key, key);
}

// Compares the whole name with its spaces kept, so it must be given the field's own name, not the
// key from normalizeString(), which would turn "bank logo" into "banklogo".
bool CSVManager::isFilteredFieldName(const QString& fieldName) {
    static const QSet<QString> pictures{QStringLiteral("icon"), QStringLiteral("logo"), QStringLiteral("image"),
                                        QStringLiteral("bank logo"), QStringLiteral("imagebutton")};
    return pictures.contains(fieldName.toLower());
}

// Gives nothing for a null item, or when its information or encryption key is not available. A
// field without a value is still recorded, so it gets a column.
std::optional<CSVManager::ExportItem> CSVManager::readItem(const ItemICPtr& item) {
    if (!item || item->informationIsNotAvailable() || !item->isEncryptionKeyAvailable())
        return std::nullopt;
    ExportItem read;
    read.title = item->title().value_or(QString());
    if (const ItemICPtr kind = item->templateConfigItemIC())
        read.templateTitle = kind->title().value_or(QString());
    for (const FieldICPtr& field : item->FieldInteractionControllers())
        read.fields.append({field->name(), field->value()});
    return read;
}

// Columns follow the order in which names first appear, except that the url goes right after the
// two fixed ones. Items with "Login", "URL" and then "login", "PIN" give Title, Template, url,
// login, pin. Normalized names are in lower case, so a field called "Title" gets its own key
// "title" and can't collide with the fixed one.
QStringList CSVManager::columnKeys(const QList<ExportItem>& items) {
    QStringList others;
    QSet<QString> seen;
    bool hasUrl = false;
    for (const ExportItem& item : items) {
        for (const auto& field : item.fields) {
            if (isFilteredFieldName(field.first))
                continue;
            const QString key = normalizeString(field.first);
            if (key == kUrl) {
                hasUrl = true;
            } else if (!seen.contains(key)) {
                seen.insert(key);
                others.append(key);
            }
        }
    }
    QStringList keys{kTitle, kTemplate};
    if (hasUrl)
        keys.append(kUrl);
    return keys + others;
}

QVariantMap CSVManager::initializeDictionaryWithKeys(const QStringList& keys) {
    QVariantMap row;
    for (const QString& key : keys)
        row.insert(key, QString());
    return row;
}

// Each key starts with empty text, so a field the item lacks leaves a blank cell. If two fields
// share a key, the later one with a value wins. Picture fields may enter the map too, but they
// have no column and are dropped when the matrix is built.
QVariantMap CSVManager::rowForItem(const QStringList& keys, const ExportItem& item) {
    QVariantMap row = initializeDictionaryWithKeys(keys);
    if (!item.title.isEmpty())
        row.insert(kTitle, item.title);
    for (const auto& field : item.fields)
        if (field.second)
            row.insert(normalizeString(field.first), *field.second);
    // Last, so that no field can take the template's cell.
    row.insert(kTemplate, item.templateTitle);
    return row;
}

// Cells are looked up by the untranslated key; only the header is translated. The order has to
// come from the key list because the map sorts its entries by key.
QList<QStringList> CSVManager::buildMatrixWithKeys(const QStringList& keys, const QList<QVariantMap>& rows) {
    QList<QStringList> matrix;
    QStringList header;
    for (const QString& key : keys)
        header.append(LocaleManager::translate(key));
    matrix.append(header);
    for (const QVariantMap& row : rows) {
        QStringList cells;
        for (const QString& key : keys)
            cells.append(row.value(key).toString());
        matrix.append(cells);
    }
    return matrix;
}

QByteArray CSVManager::csvData(const QList<QStringList>& matrix) {
    QString text;
    for (const QStringList& row : matrix) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            if (i > 0)
                text += QLatin1Char(';');
            const QString& cell = row.at(i);
            // A quote inside a cell is doubled before the cell is wrapped, so a"b is written as
            // "a""b".
            if (needsQuotes(cell)) {
                QString quoted = cell;
                quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
                text += QLatin1Char('"') + quoted + QLatin1Char('"');
            } else {
                text += cell;
            }
        }
        text += QLatin1Char('\n');
    }
    return text.toUtf8();
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed export
// leaves an existing file unchanged. The steps are chained, so the first failure skips the rest,
// and a short write counts as one.
bool CSVManager::writeCsvFromMatrix(const QList<QStringList>& matrix, const QString& path, QString* error) {
    QSaveFile file(path);
    const QByteArray data = csvData(matrix);
    // The mode is set on the temporary file before any value reaches it; the rename keeps it.
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                         file.write(data) == data.size() && file.commit();
    if (!written) {
        if (error)
            *error = LocaleManager::translate(QStringLiteral("The CSV file could not be written: %1"))
                         .arg(writeFailure(path, file.errorString()));
        file.cancelWriting();
    }
    return written;
}

// The columns must be known from all items before the first row is built, as a later item may add
// one. A failed write reports a count of 0.
CSVManager::ExportResult CSVManager::writeItems(const QList<ExportItem>& items, const QString& path) {
    ExportResult result;
    result.path = path;
    const QStringList keys = columnKeys(items);
    QList<QVariantMap> rows;
    for (const ExportItem& item : items)
        rows.append(rowForItem(keys, item));
    result.success = writeCsvFromMatrix(buildMatrixWithKeys(keys, rows), path, &result.errorMessage);
    result.itemCount = result.success ? static_cast<int>(items.size()) : 0;
    return result;
}

namespace {

// Reads every item on the calling (main) thread; the unreadable ones are named in `skipped`.
QList<CSVManager::ExportItem> readAll(const QList<ItemICPtr>& items, QStringList* skipped) {
    QList<CSVManager::ExportItem> read;
    for (const ItemICPtr& item : items) {
        if (std::optional<CSVManager::ExportItem> one = CSVManager::readItem(item)) {
            read.append(std::move(*one));
        } else if (item) {
            // The template is asked for only when the item's information is available. The item is
            // then named by template title and ID, or by the ID alone if there is no title. Null
            // entries are passed over without being listed.
            const ItemICPtr kind = item->informationIsNotAvailable() ? nullptr : item->templateConfigItemIC();
            const QString kindTitle = kind ? kind->title().value_or(QString()) : QString();
            skipped->append(kindTitle.isEmpty() ? item->itemID()
                                                : QStringLiteral("%1 (%2)").arg(kindTitle, item->itemID()));
        }
    }
    return read;
}

} // namespace

CSVManager::ExportResult CSVManager::exportItemsNow(const QList<ItemICPtr>& items, const QString& path) {
    QStringList skipped;
    const QList<ExportItem> read = readAll(items, &skipped);
    ExportResult result = writeItems(read, path);
    result.skipped = skipped;
    return result;
}

// The items are read before the task starts, so the pool thread works on plain copies and never
// touches an item.
void CSVManager::exportItems(const QList<ItemICPtr>& items, const QString& path, const Completion& completion) {
    QStringList skipped;
    QList<ExportItem> read = readAll(items, &skipped);
    QThreadPool::globalInstance()->start([read = std::move(read), skipped, path, completion]() {
        ExportResult result = writeItems(read, path);
        result.skipped = skipped;
        // The file is written either way; without a completion the outcome is simply not reported.
        if (!completion)
            return;
        // The queued call runs the completion on the application object's thread, once that
        // thread's event loop gets to it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [result, completion]() { completion(result); }, Qt::QueuedConnection);
    });
}
