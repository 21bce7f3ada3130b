/*
 * Maps a document kind's number to its key and its translated names, and lists the files of that
 * kind in a directory. The names and the key come from one table through rowOf, which guards
 * against numbers outside it.
 */
#include "store/DocumentType.h"

#include "store/FileInformation.h"

#include <QCoreApplication>

namespace {

struct KindRow {
    const char* key;
    const char* singular;
    const char* plural;
};

// A row's position is the kind's number: 0 is the card, 4 the PDF, 9 the last row. Inserting or
// moving a row would give the kinds after it the wrong key and words. QT_TRANSLATE_NOOP only marks
// the words for extraction; the lookup happens later and must use the same "Localizable" context.
constexpr KindRow kindTable[] = {
    {"DocumentTypeStandardCard", QT_TRANSLATE_NOOP("Localizable", "card"), QT_TRANSLATE_NOOP("Localizable", "cards")},
    {"DocumentTypeImage", QT_TRANSLATE_NOOP("Localizable", "picture"), QT_TRANSLATE_NOOP("Localizable", "pictures")},
    {"DocumentTypeScanImage", QT_TRANSLATE_NOOP("Localizable", "picture"),
     QT_TRANSLATE_NOOP("Localizable", "pictures")},
    {"DocumentTypeScanDoubleImage", QT_TRANSLATE_NOOP("Localizable", "picture"),
     QT_TRANSLATE_NOOP("Localizable", "pictures")},
    {"DocumentTypePDF", QT_TRANSLATE_NOOP("Localizable", "PDF"), QT_TRANSLATE_NOOP("Localizable", "PDFs")},
    {"DocumentTypeVideo", QT_TRANSLATE_NOOP("Localizable", "video"), QT_TRANSLATE_NOOP("Localizable", "videos")},
    {"DocumentTypeOther", QT_TRANSLATE_NOOP("Localizable", "file"), QT_TRANSLATE_NOOP("Localizable", "files")},
    {"DocumentTypeBackup", QT_TRANSLATE_NOOP("Localizable", "Backup"), QT_TRANSLATE_NOOP("Localizable", "Backups")},
    {"DocumentTypeSharing", QT_TRANSLATE_NOOP("Localizable", "Sharing file"),
     QT_TRANSLATE_NOOP("Localizable", "Sharing files")},
    {"DocumentTypeNotSupported", QT_TRANSLATE_NOOP("Localizable", "file not supported"),
     QT_TRANSLATE_NOOP("Localizable", "files not supported")},
};

const KindRow* rowOf(std::int32_t kind) {
    // With ten rows, 9 finds a row while -1 and 10 give null.
    return kind >= 0 && kind < std::int32_t(std::size(kindTable)) ? &kindTable[kind] : nullptr;
}

} // namespace

QString DocumentType::key() const {
    const KindRow* row = rowOf(myDocType_);
    // An unknown kind falls back to the StandardCard key, whereas the two descriptions give a null
    // string for it.
    return QString::fromLatin1(row ? row->key : kindTable[StandardCard].key);
}

QString DocumentType::localizedSingularDescription() const {
    const KindRow* row = rowOf(myDocType_);
    return row ? QCoreApplication::translate("Localizable", row->singular) : QString();
}

QString DocumentType::localizedPluralDescription() const {
    const KindRow* row = rowOf(myDocType_);
    return row ? QCoreApplication::translate("Localizable", row->plural) : QString();
}

QStringList DocumentType::documentOfTypeAtPath(const QString& directory) const {
    QStringList names;
    const auto entries = FileInformation::contentOfDirectory(directory, QStringLiteral("DocumentType"));
    // A directory whose content cannot be had gives the same empty list as one without matches.
    if (!entries)
        return names;
    for (const QString& path : *entries) {
        // The kind is worked out anew for each path, and matches are returned as bare file names,
        // so the caller has to add the directory again.
        if (FileInformation::documentType(path).docType() == myDocType_)
            names << QFileInfo(path).fileName();
    }
    return names;
}
