#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Splits a delimited UTF-8 file into rows of texts (through libcsv). Files that are too large or not UTF-8 are
// refused; a leading byte-order mark is dropped. Quoting follows the usual rules: inside quotes, delimiters and
// line ends belong to the value and "" stands for one quote. Blanks around values are kept; blank lines give no row.
// A quote out of place (inside a value that does not start with one, or after a closing quote) and a quoted value
// that is never closed refuse the file with the line where it happens, instead of running values together.
// The grid the rows make is bounded: every row is padded to the widest, so a file whose widest row or whose rows
// times that width go past the limits is refused while it is read, before the grid takes the memory.
class CSVReader {
public:
    // Files above this size are refused before they are read.
    static constexpr qint64 kDefaultMaxBytes = 32LL * 1024 * 1024;

    struct Limits {
        // Values in one row.
        qsizetype maxColumns;
        // Rows times the widest row's values.
        qsizetype maxCells;
    };
    // Wide enough for an export of every kind of item (some seventy columns) and tall enough for many thousands of
    // rows of it.
    static constexpr Limits kDefaultLimits{500, 1'000'000};

    struct Result {
        QList<QStringList> rows;
        // Empty on success; otherwise a sentence for the user, and no rows.
        QString error;
        [[nodiscard]] bool ok() const { return error.isEmpty(); }
    };

    [[nodiscard]] static Result readFile(const QString& path, char16_t delimiter, qint64 maxBytes = kDefaultMaxBytes,
                                         Limits limits = kDefaultLimits);
    // The same on bytes already in memory.
    [[nodiscard]] static Result parse(const QByteArray& bytes, char16_t delimiter, Limits limits = kDefaultLimits);
    // The file's bytes once checked: nothing (with `error`) when it is missing, a directory, too large or not
    // UTF-8.
    [[nodiscard]] static std::optional<QByteArray> readChecked(const QString& path, QString* error,
                                                               qint64 maxBytes = kDefaultMaxBytes);
};
