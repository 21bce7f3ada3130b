/*
 * Maps a numeric document kind to its key and translated labels through one table, and filters a
 * directory listing by kind. The kind is the table index, so the rows must stay in the order of
 * the Kind enum. The key and both labels share one bounds check and differ in what they answer
 * outside it.
 */
#include "store/files/DocumentType.h"

#include "store/files/FileInformation.h"

#include "store/resources/LocaleManager.h"

#include <QFileInfo>

namespace {

struct KindRow {
    const char* key;
    const char* singular;
    const char* plural;
};

constexpr KindRow kindTable[] = {
    {"DocumentTypeStandardCard", "card", "cards"},
    {"DocumentTypeImage", "picture", "pictures"},
    {"DocumentTypeScanImage", "picture", "pictures"},
    {"DocumentTypeScanDoubleImage", "picture", "pictures"},
    {"DocumentTypePDF", "PDF", "PDFs"},
    {"DocumentTypeVideo", "video", "videos"},
    {"DocumentTypeOther", "file", "files"},
    {"DocumentTypeBackup", "Backup", "Backups"},
    {"DocumentTypeSharing", "Sharing file", "Sharing files"},
    {"DocumentTypeNotSupported", "file not supported", "files not supported"},
};

// A kind can hold any number, so -1 or 10 gives null here instead of reading outside the table.
const KindRow* rowOf(std::int32_t kind) {
    return kind >= 0 && kind < std::int32_t(std::size(kindTable)) ? &kindTable[kind] : nullptr;
}

} // namespace

QString DocumentType::key() const {
    const KindRow* row = rowOf(myDocType_);
    return QString::fromLatin1(row ? row->key : kindTable[StandardCard].key);
}

QString DocumentType::localizedSingularDescription() const {
    const KindRow* row = rowOf(myDocType_);
    return row ? LocaleManager::translate(QString::fromLatin1(row->singular)) : QString();
}

QString DocumentType::localizedPluralDescription() const {
    const KindRow* row = rowOf(myDocType_);
    return row ? LocaleManager::translate(QString::fromLatin1(row->plural)) : QString();
}

QStringList DocumentType::documentOfTypeAtPath(const QString& directory) const {
    QStringList names;
    const auto entries = FileInformation::contentOfDirectory(directory, QStringLiteral("DocumentType"));
    // A failed listing gives the caller the same empty list as a directory with no match.
    if (!entries)
        return names;
    for (const QString& path : *entries) {
        if (FileInformation::documentType(path).docType() == myDocType_)
            names << QFileInfo(path).fileName();
    }
    return names;
}
