/*
 * Turns file extensions into type identifiers and answers whether one type is a kind of another. A
 * constant table of types is indexed once, on first use, into two hashes: extension to identifier,
 * and identifier to direct parents. The extension lookup tries the first hash and then falls back
 * on Qt's MIME database, while the conformance check climbs the second hash recursively. After
 * construction the index is only read, so the functions can be called in whatever order.
 */
#include "store/files/FileTypes.h"

#include <QHash>
#include <QMimeDatabase>

namespace {

// Parents are named by identifier, so the order of rows does not matter for the hierarchy. A
// parent name that matches no row simply ends the climb there, without an error. The links must
// stay free of cycles, because the climb keeps no record of visited types.
struct TypeRow {
    const char* identifier;
    const char* parents;    // space-separated
    const char* extensions; // space-separated, lower case
};

// The types a safe's documents are sorted by, with their usual parents.
constexpr TypeRow typeTable[] = {
    {"public.data", "", ""},
    {"public.content", "", ""},
    {"public.image", "public.data public.content", ""},
    {"public.jpeg", "public.image", "jpg jpeg jpe jfif"},
    {"public.jpeg-2000", "public.image", "jp2 jpf jpx j2k"},
    {"public.tiff", "public.image", "tif tiff"},
    {"com.apple.pict", "public.image", "pict pct pic"},
    {"public.png", "public.image", "png"},
    {"public.xbitmap-image", "public.image", "xbm"},
    {"com.apple.quicktime-image", "public.image", "qtif qti"},
    {"com.apple.icns", "public.image", "icns"},
    {"com.compuserve.gif", "public.image", "gif"},
    {"com.microsoft.bmp", "public.image", "bmp dib"},
    {"com.microsoft.ico", "public.image", "ico"},
    {"com.truevision.tga-image", "public.image", "tga"},
    {"public.heic", "public.image", "heic heif"},
    {"org.webmproject.webp", "public.image", "webp"},
    {"public.svg-image", "public.image", "svg"},
    {"com.adobe.pdf", "public.data public.content", "pdf"},
    {"public.audiovisual-content", "public.data public.content", ""},
    {"public.movie", "public.audiovisual-content", ""},
    {"public.video", "public.movie", ""},
    {"com.apple.quicktime-movie", "public.movie", "mov qt"},
    {"public.mpeg-4", "public.movie", "mp4 mpg4"},
    {"com.apple.m4v-video", "public.movie", "m4v"},
    {"public.avi", "public.movie", "avi vfw"},
    {"public.mpeg", "public.movie", "mpg mpeg mpe m75 m15"},
    {"public.3gpp", "public.movie", "3gp 3gpp"},
    {"public.3gpp2", "public.movie", "3g2 3gp2"},
    {"public.mpeg-2-transport-stream", "public.movie", "mts m2ts"},
    {"public.dv-movie", "public.movie", "dv dif"},
    {"org.matroska.mkv", "public.movie", "mkv"},
    {"org.webmproject.webm", "public.movie", "webm"},
    {"com.microsoft.windows-media-wmv", "public.movie", "wmv"},
    {"public.audio", "public.audiovisual-content", "mp3 m4a aac wav aif aiff flac"},
    {"public.text", "public.data public.content", ""},
    {"public.plain-text", "public.text", "txt text"},
    {"public.utf8-plain-text", "public.plain-text", ""},
    {"public.rtf", "public.text", "rtf"},
    {"public.html", "public.text", "html htm shtml"},
    {"public.xml", "public.text", "xml"},
    {"public.comma-separated-values-text", "public.text", "csv"},
    {"public.tab-separated-values-text", "public.text", "tsv tab"},
    {"public.json", "public.text", "json"},
    {"public.log", "public.plain-text", "log"},
    {"net.daringfireball.markdown", "public.plain-text", "md markdown"},
    {"public.source-code", "public.plain-text", ""},
    {"public.c-source", "public.source-code", "c"},
    {"public.c-header", "public.source-code", "h"},
    {"public.c-plus-plus-source", "public.source-code", "cpp cc cxx c++"},
    {"public.objective-c-source", "public.source-code", "m"},
    {"public.swift-source", "public.source-code", "swift"},
    {"public.python-script", "public.source-code", "py"},
    {"public.shell-script", "public.source-code", "sh command"},
    {"com.netscape.javascript-source", "public.source-code", "js"},
    {"org.openxmlformats.wordprocessingml.document", "public.data public.content", "docx"},
    {"com.microsoft.word.doc", "public.data public.content", "doc"},
    {"org.openxmlformats.spreadsheetml.sheet", "public.data public.content", "xlsx"},
    {"com.microsoft.excel.xls", "public.data public.content", "xls"},
    {"org.openxmlformats.presentationml.presentation", "public.data public.content", "pptx"},
    {"com.microsoft.powerpoint.ppt", "public.data public.content", "ppt"},
    {"com.apple.iwork.pages", "public.data public.content", ""},
    {"com.apple.iwork.pages.pages", "com.apple.iwork.pages", ""},
    {"com.apple.iwork.pages.sffpages", "com.apple.iwork.pages", "pages"},
    {"com.apple.iwork.numbers", "public.data public.content", ""},
    {"com.apple.iwork.numbers.numbers", "com.apple.iwork.numbers", ""},
    {"com.apple.iwork.numbers.sffnumbers", "com.apple.iwork.numbers", "numbers"},
    {"com.apple.iwork.keynote", "public.data public.content", ""},
    {"com.apple.iwork.keynote.key", "com.apple.iwork.keynote", ""},
    {"com.apple.iwork.keynote.sffkey", "com.apple.iwork.keynote", "key"},
    {"public.zip-archive", "public.data", "zip"},
};

// An extension maps to exactly one identifier: if two rows listed the same one, the later row
// would win.
struct Table {
    QHash<QString, QString> identifierByExtension;
    QHash<QString, QStringList> parentsByIdentifier;

    Table() {
        for (const TypeRow& row : typeTable) {
            const QString identifier = QString::fromLatin1(row.identifier);
            // Skipping empty parts makes a row without parents store an empty list; otherwise the
            // list would hold one empty name.
            parentsByIdentifier.insert(identifier,
                                       QString::fromLatin1(row.parents).split(QLatin1Char(' '), Qt::SkipEmptyParts));
            // The same skipping keeps rows without extensions, such as public.movie, from
            // registering an empty extension. These types are reached only as parents or through
            // the MIME fallback.
            for (const QString& extension :
                 QString::fromLatin1(row.extensions).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                identifierByExtension.insert(extension, identifier);
        }
    }
};

// The function-local static is built by the first caller, and C++ guarantees that this happens
// once even when several threads arrive together.
const Table& table() {
    static const Table instance;
    return instance;
}

} // namespace

// Expects the extension without its dot: "JPG" becomes "jpg" and gives public.jpeg, while ".jpg"
// misses the table.
QString FileTypes::preferredIdentifierForExtension(const QString& extension) {
    // The table's keys are lower case and the hash compares exactly, so the case has to be folded
    // first.
    const QString lower = extension.toLower();
    if (lower.isEmpty())
        return unknownIdentifier;
    const auto found = table().identifierByExtension.constFind(lower);
    if (found != table().identifierByExtension.cend())
        return *found;
    // Extensions outside the table: text and video formats known to the system's type database keep their kind.
    static const QMimeDatabase mimeDatabase;
    // MatchExtension judges by the name alone, so the made-up file "x.<extension>" need not exist
    // and no content is read.
    const QMimeType mime = mimeDatabase.mimeTypeForFile(QStringLiteral("x.") + lower, QMimeDatabase::MatchExtension);
    // The default type is what Qt returns when nothing matches, so it counts as no answer.
    if (mime.isValid() && !mime.isDefault()) {
        // Inheritance also catches formats derived from plain text: "java" gives
        // public.plain-text, which conforms to public.text but not to public.source-code.
        if (mime.inherits(QStringLiteral("text/plain")))
            return QStringLiteral("public.plain-text");
        if (mime.name().startsWith(QLatin1String("video/")))
            return QStringLiteral("public.movie");
    }
    // Formats that Qt recognises but that are neither text nor video, such as an audio format
    // absent from the table, end here as well.
    return unknownIdentifier;
}

// Gives direct parents only; the list is empty both for a root type and for an identifier that is
// not in the table.
QStringList FileTypes::parentsOf(const QString& identifier) {
    return table().parentsByIdentifier.value(identifier);
}

// Depth-first climb through the parents. For public.log and public.data it goes public.log,
// public.plain-text, public.text, public.data and returns true. A type conforms to itself, even
// when the table does not know it, and an unknown type conforms to nothing else.
bool FileTypes::conformsTo(const QString& identifier, const QString& parent) {
    if (identifier == parent)
        return true;
    const QStringList parents = parentsOf(identifier);
    for (const QString& next : parents) {
        if (conformsTo(next, parent))
            return true;
    }
    // Reached when no branch leads to the parent, and at once for a type without parents, which is
    // what ends the recursion.
    return false;
}
