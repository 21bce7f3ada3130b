#include "backup/csv/CSVReader.h"

#include "store/resources/LocaleManager.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <exception>
#include <utility>

#include <csv.h>

namespace {

// Why a read stopped before the end of the file.
enum class Stop { None, TooWide, TooMany, NoMemory };

// What the parser's callbacks fill in. Once a limit is passed nothing more is kept, so the memory stays within the
// limits whatever the file holds.
struct ParseState {
    CSVReader::Limits limits{};
    QList<QStringList> rows;
    QStringList current;
    // The widest row so far.
    qsizetype width = 0;
    // Where the piece being parsed starts in the file.
    qsizetype pieceStart = 0;
    Stop stop = Stop::None;
    qsizetype stopOffset = 0;

    void halt(Stop why) {
        if (stop != Stop::None)
            return;
        stop = why;
        stopOffset = pieceStart;
    }
};

// The callbacks run inside the C parser: nothing may be thrown through it.
void onField(void* text, size_t length, void* data) {
    auto* state = static_cast<ParseState*>(data);
    if (state->stop != Stop::None)
        return;
    const qsizetype columns = state->current.size() + 1;
    if (columns > state->limits.maxColumns)
        return state->halt(Stop::TooWide);
    // Every row will be padded to the widest one.
    if ((state->rows.size() + 1) * std::max(state->width, columns) > state->limits.maxCells)
        return state->halt(Stop::TooMany);
    try {
        state->current.append(QString::fromUtf8(static_cast<const char*>(text), static_cast<qsizetype>(length)));
    } catch (const std::exception&) {
        state->halt(Stop::NoMemory);
    }
}

void onRowEnd(int, void* data) {
    auto* state = static_cast<ParseState*>(data);
    if (state->stop != Stop::None)
        return;
    state->width = std::max(state->width, state->current.size());
    try {
        state->rows.append(std::exchange(state->current, QStringList()));
    } catch (const std::exception&) {
        state->halt(Stop::NoMemory);
    }
}

// No character counts as padding: values keep their leading and trailing blanks (and a tab delimiter stays one).
int noSpace(unsigned char) {
    return 0;
}

QString tr(const char* text) {
    return LocaleManager::translate(QString::fromUtf8(text));
}

// The line (from 1) that holds the byte at `offset`; a line ends with a line feed, a carriage return and line feed,
// or a carriage return alone.
qsizetype lineAt(const QByteArray& bytes, qsizetype offset) {
    qsizetype line = 1;
    for (qsizetype i = 0; i < offset && i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '\n' || (c == '\r' && (i + 1 == bytes.size() || bytes.at(i + 1) != '\n')))
            ++line;
    }
    return line;
}

// Where the quoted value that runs to the end of the file opens. Inside it quotes only come in doubled pairs (a
// single one would have closed it), so its opening quote starts the last run of an odd number of quotes.
qsizetype openingQuoteOfLastValue(const QByteArray& bytes) {
    for (qsizetype end = bytes.size() - 1; end >= 0; --end) {
        if (bytes.at(end) != '"')
            continue;
        qsizetype start = end;
        while (start > 0 && bytes.at(start - 1) == '"')
            --start;
        if ((end - start + 1) % 2 == 1)
            return start;
        end = start;
    }
    return 0;
}

// The end of the line that starts at `from`, past its line-end character; the pieces the parser is given.
qsizetype pieceEnd(const QByteArray& bytes, qsizetype from) {
    const qsizetype size = bytes.size();
    while (from < size && bytes.at(from) != '\n' && bytes.at(from) != '\r')
        ++from;
    return std::min(from + 1, size);
}

QString stopMessage(const ParseState& state, const QByteArray& bytes) {
    switch (state.stop) {
    case Stop::TooWide:
        return tr("Line %1 has more than %2 columns, more than can be imported. Check the field delimiter, or "
                  "remove the extra columns.")
            .arg(lineAt(bytes, state.stopOffset))
            .arg(state.limits.maxColumns);
    case Stop::TooMany:
        return tr("The file holds more values than can be shown at once (its rows times its columns are more than "
                  "%1). Split it into smaller files and import them one after the other.")
            .arg(state.limits.maxCells);
    case Stop::NoMemory:
        return tr("There is not enough memory to read this file. Split it into smaller files and import them one "
                  "after the other.");
    case Stop::None:
        break;
    }
    return QString();
}

} // namespace

std::optional<QByteArray> CSVReader::readChecked(const QString& path, QString* error, qint64 maxBytes) {
    const QFileInfo info(path);
    auto fail = [&](const QString& message) -> std::optional<QByteArray> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    if (!info.exists() || info.isDir())
        return fail(tr("The chosen file can't be read."));
    if (info.size() > maxBytes)
        return fail(tr("The file is too large to be imported (at most %1 MB).").arg(maxBytes / (1024 * 1024)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(tr("The chosen file can't be read."));
    // Read one byte past the limit, in case the file grew since it was measured.
    QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes)
        return fail(tr("The file is too large to be imported (at most %1 MB).").arg(maxBytes / (1024 * 1024)));
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return fail(tr("The file is not UTF-8 text: save it as UTF-8 and try again."));
    return bytes;
}

CSVReader::Result CSVReader::parse(const QByteArray& bytes, char16_t delimiter, Limits limits) {
    Result result;
    if (delimiter == 0 || delimiter > 0x7F) {
        result.error = tr("This delimiter is not supported.");
        return result;
    }
    csv_parser parser;
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0) {
        result.error = tr("The file could not be read.");
        return result;
    }
    csv_set_delim(&parser, static_cast<unsigned char>(delimiter));
    csv_set_space_func(&parser, noSpace);
    ParseState state;
    state.limits = limits;
    // Line by line, so that a read past the limits stops at the line that passed them.
    int failure = CSV_SUCCESS;
    qsizetype failedAt = 0;
    for (qsizetype start = 0; start < bytes.size() && failure == CSV_SUCCESS && state.stop == Stop::None;) {
        const qsizetype end = pieceEnd(bytes, start);
        state.pieceStart = start;
        const size_t length = static_cast<size_t>(end - start);
        // In strict mode the parser stops on the character that broke the quoting and answers its position.
        const size_t used = csv_parse(&parser, bytes.constData() + start, length, onField, onRowEnd, &state);
        if (used != length) {
            failure = csv_error(&parser);
            failedAt = start + static_cast<qsizetype>(used);
        }
        start = end;
    }
    bool unclosed = false;
    if (failure == CSV_SUCCESS && state.stop == Stop::None && csv_fini(&parser, onField, onRowEnd, &state) != 0) {
        failure = csv_error(&parser);
        unclosed = failure == CSV_EPARSE;
    }
    if (state.stop != Stop::None)
        result.error = stopMessage(state, bytes);
    else if (unclosed)
        result.error = tr("Line %1: a value opens with a double quote that is never closed.")
                           .arg(lineAt(bytes, openingQuoteOfLastValue(bytes)));
    else if (failure == CSV_EPARSE)
        result.error = tr("Line %1: a double quote is out of place. A value that holds double quotes must be enclosed "
                          "in double quotes, with each quote inside it doubled.")
                           .arg(lineAt(bytes, failedAt));
    else if (failure != CSV_SUCCESS)
        result.error = tr("The file could not be read: %1").arg(QString::fromUtf8(csv_strerror(failure)));
    else
        result.rows = std::move(state.rows);
    csv_free(&parser);
    return result;
}

CSVReader::Result CSVReader::readFile(const QString& path, char16_t delimiter, qint64 maxBytes, Limits limits) {
    Result result;
    const std::optional<QByteArray> bytes = readChecked(path, &result.error, maxBytes);
    return bytes ? parse(*bytes, delimiter, limits) : result;
}
