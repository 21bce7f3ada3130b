#include "backup/csv/CSVReader.h"

#include "store/resources/LocaleManager.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <csv.h>

namespace {

// What the parser's callbacks fill in.
struct ParseState {
    QList<QStringList> rows;
    QStringList current;
};

void onField(void* text, size_t length, void* data) {
    auto* state = static_cast<ParseState*>(data);
    state->current.append(QString::fromUtf8(static_cast<const char*>(text), static_cast<qsizetype>(length)));
}

void onRowEnd(int, void* data) {
    auto* state = static_cast<ParseState*>(data);
    state->rows.append(state->current);
    state->current.clear();
}

// No character counts as padding: values keep their leading and trailing blanks (and a tab delimiter stays one).
int noSpace(unsigned char) {
    return 0;
}

QString tr(const char* text) {
    return LocaleManager::translate(QString::fromUtf8(text));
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

CSVReader::Result CSVReader::parse(const QByteArray& bytes, char16_t delimiter) {
    Result result;
    if (delimiter == 0 || delimiter > 0x7F) {
        result.error = tr("This delimiter is not supported.");
        return result;
    }
    csv_parser parser;
    if (csv_init(&parser, 0) != 0) {
        result.error = tr("The file could not be read.");
        return result;
    }
    csv_set_delim(&parser, static_cast<unsigned char>(delimiter));
    csv_set_space_func(&parser, noSpace);
    ParseState state;
    const size_t length = static_cast<size_t>(bytes.size());
    const bool parsed = csv_parse(&parser, bytes.constData(), length, onField, onRowEnd, &state) == length &&
                        csv_fini(&parser, onField, onRowEnd, &state) == 0;
    if (!parsed)
        result.error = tr("The file could not be read: %1").arg(QString::fromUtf8(csv_strerror(csv_error(&parser))));
    else
        result.rows = std::move(state.rows);
    csv_free(&parser);
    return result;
}

CSVReader::Result CSVReader::readFile(const QString& path, char16_t delimiter, qint64 maxBytes) {
    Result result;
    const std::optional<QByteArray> bytes = readChecked(path, &result.error, maxBytes);
    return bytes ? parse(*bytes, delimiter) : result;
}
