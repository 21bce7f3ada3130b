#pragma once

#include "model/items/ItemInterationController.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

// Writes items, decrypted, into one CSV file: a header row of translated column keys, then one row per item with
// its title, its template's title and its field values. Values are written exactly as stored. The values are read
// on the main thread; only the writing runs in the background. Class operations only.
class CSVManager {
public:
    // What the export reads of one item, on the main thread.
    struct ExportItem {
        QString title;
        QString templateTitle;
        // Field names with their values (none for a field without value), in the item's field order.
        QList<QPair<QString, std::optional<QString>>> fields;
    };

    struct ExportResult {
        bool success = false;
        // Items written to the file.
        int itemCount = 0;
        QString path;
        // Items left out because their data key is not loaded, each named by its template and identifier.
        QStringList skipped;
        // Empty on success.
        QString errorMessage;
    };
    using Completion = std::function<void(const ExportResult& result)>;

    // "<yyyy-MM-dd_HH-mm-ss>_(<count>_items).csv" in local time.
    [[nodiscard]] static QString getFileNameForItemsCount(int count,
                                                          const QDateTime& now = QDateTime::currentDateTime());
    // The column key of a field name: blanks removed, "#" written "number", lower case, and the four aliases
    // (dob, pob, doe, licenceplate) spelt out.
    [[nodiscard]] static QString normalizeString(const QString& fieldName);
    // Fields whose lower-cased name is one of these pictures are never columns.
    [[nodiscard]] static bool isFilteredFieldName(const QString& fieldName);

    // Reads the items (main thread), then writes the file in the background; the completion runs on the main
    // thread. Items whose data key is missing are not written and are listed in the result.
    static void exportItems(const QList<ItemICPtr>& items, const QString& path, const Completion& completion);
    // The same, all on the calling thread.
    [[nodiscard]] static ExportResult exportItemsNow(const QList<ItemICPtr>& items, const QString& path);

    // Building blocks, for tests and the import's translated field names.
    [[nodiscard]] static std::optional<ExportItem> readItem(const ItemICPtr& item);
    // "Title", "Template", "url" when some field that is not a picture has that key, then the other keys of such
    // fields in first-met order.
    [[nodiscard]] static QStringList columnKeys(const QList<ExportItem>& items);
    [[nodiscard]] static QVariantMap initializeDictionaryWithKeys(const QStringList& keys);
    [[nodiscard]] static QVariantMap rowForItem(const QStringList& keys, const ExportItem& item);
    // The translated header row, then each row's values in key order.
    [[nodiscard]] static QList<QStringList> buildMatrixWithKeys(const QStringList& keys,
                                                                const QList<QVariantMap>& rows);
    // The file's bytes: UTF-8, ";" between cells, a line feed after every row; cells holding ";", a quote or a
    // line break are quoted with their quotes doubled.
    [[nodiscard]] static QByteArray csvData(const QList<QStringList>& matrix);
    // Writes atomically with mode 0600; false with `error` when the file could not be completed.
    [[nodiscard]] static bool writeCsvFromMatrix(const QList<QStringList>& matrix, const QString& path, QString* error);

private:
    [[nodiscard]] static ExportResult writeItems(const QList<ExportItem>& items, const QString& path);
};
