#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Splits a delimited UTF-8 file into rows of texts (through libcsv). Files that are too large or not UTF-8 are
// refused; a leading byte-order mark is dropped. Quoting follows the usual rules: inside quotes, delimiters and
// line ends belong to the value and "" stands for one quote. Blanks around values are kept; blank lines give no row.
class CSVReader {
public:
    // Files above this size are refused before they are read.
    static constexpr qint64 kDefaultMaxBytes = 32LL * 1024 * 1024;

    struct Result {
        QList<QStringList> rows;
        // Empty on success; otherwise a sentence for the user, and no rows.
        QString error;
        [[nodiscard]] bool ok() const { return error.isEmpty(); }
    };

    [[nodiscard]] static Result readFile(const QString& path, char16_t delimiter, qint64 maxBytes = kDefaultMaxBytes);
    // The same on bytes already in memory.
    [[nodiscard]] static Result parse(const QByteArray& bytes, char16_t delimiter);
    // The file's bytes once checked: nothing (with `error`) when it is missing, a directory, too large or not
    // UTF-8.
    [[nodiscard]] static std::optional<QByteArray> readChecked(const QString& path, QString* error,
                                                               qint64 maxBytes = kDefaultMaxBytes);
};
