#pragma once

#include "backup/csv/CSVReader.h"
#include "backup/csv/DelimiterHolder.h"
#include "backup/csv/TemplateHolder.h"
#include "model/categories/CategoryInteractionController.h"
#include "model/items/ItemInterationController.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

// The CSV import without its window: the chosen file, the delimiter (guessed from the file, then chosen), the
// template, the grid of the file's rows each with an import flag, what each column becomes, and the making of the
// import category and of one item per flagged row. The window draws this state and forwards the user's choices.
// Main thread only.
class CSVImportModel : public QObject {
    Q_OBJECT
public:
    // Column choices besides the template's field names.
    static inline const QString kSelect = QStringLiteral("Select");
    static inline const QString kTitle = QStringLiteral("Title");
    static inline const QString kNote = QStringLiteral("addNote");

    explicit CSVImportModel(QObject* parent = nullptr);

    // Local time for the import category's name; tests set a fixed one.
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
    // Files above this size are refused.
    void setMaxFileBytes(qint64 bytes) { maxFileBytes_ = bytes; }
    // Files whose grid would be wider or larger than this are refused while they are read.
    void setGridLimits(CSVReader::Limits limits) { gridLimits_ = limits; }

    // ---- Delimiters and templates -------------------------------------------------------------------------
    [[nodiscard]] const QList<DelimiterHolder>& delimiters() const { return delimiters_; }
    [[nodiscard]] int selectedDelimiterIndex() const { return selectedDelimiter_; }
    // Reads the file again with that delimiter.
    void setSelectedDelimiterIndex(int index);
    [[nodiscard]] const QList<TemplateHolder>& templates() const { return templates_; }
    // -1 when no import template is available.
    [[nodiscard]] int selectedTemplateIndex() const { return selectedTemplate_; }
    // Keeps the grid; every column goes back to "Select".
    void setSelectedTemplateIndex(int index);
    [[nodiscard]] ItemICPtr selectedTemplate() const;
    // The chosen template's field names a column can take, in field order, without pictures (icon, logo, image).
    [[nodiscard]] QStringList templateFieldNames() const;
    // "Title" followed by templateFieldNames().
    [[nodiscard]] QStringList columnChoices() const;
    // "Contains %d fields available for mapping", counting the title.
    [[nodiscard]] QString templateDetails() const;

    // ---- File and grid ------------------------------------------------------------------------------------
    [[nodiscard]] const QString& filePath() const { return filePath_; }
    // Sets the file, selects the guessed delimiter and reads it.
    void chooseFile(const QString& path);
    // Index into delimiters() of the character the file holds most; 0 for a directory, an unreadable file or no
    // delimiter at all.
    [[nodiscard]] int guessUsedDelimiter() const;
    [[nodiscard]] static int guessDelimiterInText(const QString& text);
    // Reads the file with the selected delimiter and rebuilds the grid (every flag 1, every column "Select");
    // false, with an empty grid and lastError(), when there are no rows, when the file is refused (not UTF-8,
    // quotes out of place, past the size or grid limits) or when reading it failed for want of memory.
    bool parseCSVFile();
    // The file's rows with that delimiter, padded to the longest with ""; no rows (with lastError()) when it can't
    // be read or is refused.
    [[nodiscard]] QList<QStringList> parseCSVFileWithLibrary(char16_t delimiter);
    [[nodiscard]] bool isGridVisible() const { return !matrix_.isEmpty(); }
    // Why the last read gave no grid, for the user.
    [[nodiscard]] const QString& lastError() const { return lastError_; }

    // Grid entries: the flag (1 import, 0 skip) then the row's texts.
    [[nodiscard]] const QList<QVariantList>& matrix() const { return matrix_; }
    // Replaces the grid with the rows, each flagged 1; every column goes back to "Select".
    void setMatrixRows(const QList<QStringList>& rows);
    [[nodiscard]] int rowCount() const { return static_cast<int>(matrix_.size()); }
    // Grid columns, the flag column included.
    [[nodiscard]] int columnCount() const { return static_cast<int>(columnSelections_.size()); }
    [[nodiscard]] bool rowFlag(int row) const;
    void setRowFlag(int row, bool import);
    void setAllRowFlags(bool import);
    // 1 when every row is flagged, 0 when none is, -1 otherwise.
    [[nodiscard]] int importAllState() const;
    // A grid text (column 1 and up); edits replace what the file said.
    [[nodiscard]] QString cellText(int row, int column) const;
    void setCellText(int row, int column, const QString& text);

    // ---- Mapping ------------------------------------------------------------------------------------------
    [[nodiscard]] const QStringList& columnSelections() const { return columnSelections_; }
    // Column 0 stays "Select". Choosing "Title" or a field returns the column that held it to "Select"; notes can
    // be chosen by any number of columns. Unknown choices are refused.
    bool setColumnSelection(int column, const QString& choice);
    // Some column is mapped and some row flagged.
    [[nodiscard]] bool canImport() const;
    // The flagged entries, in grid order.
    [[nodiscard]] QList<QVariantList> flaggedRows() const;

    // ---- Making the category and items --------------------------------------------------------------------
    // "CSV Import - <yyyy-MM-dd_HH-mm-ss>".
    [[nodiscard]] QString generateNameForCategory() const;
    // A new saved category of the local store at order 0; nothing when it could not be saved.
    [[nodiscard]] CatICPtr createCategoryForImport() const;
    // Makes, fills and commits the item of one grid entry; nothing when it could not be made.
    [[nodiscard]] ItemICPtr createItemInCategory(const CatICPtr& category, const ItemICPtr& templateIC,
                                                 const QVariantList& entry) const;
    // Every flagged row into a new category; nothing (with `error`) when the category or an item failed, in which
    // case the category and what was made in it are removed again.
    [[nodiscard]] CatICPtr importFlaggedRows(QString* error) const;

signals:
    void gridChanged();
    void columnSelectionsChanged();
    void flagsChanged();
    void delimiterChanged(int index);
    void templateChanged(int index);

private:
    void resetSelections();

    std::function<QDateTime()> clock_;
    qint64 maxFileBytes_ = CSVReader::kDefaultMaxBytes;
    CSVReader::Limits gridLimits_ = CSVReader::kDefaultLimits;
    QList<DelimiterHolder> delimiters_;
    int selectedDelimiter_ = 1;
    QList<TemplateHolder> templates_;
    int selectedTemplate_ = -1;
    QString filePath_;
    QString lastError_;
    QList<QVariantList> matrix_;
    QStringList columnSelections_;
};
