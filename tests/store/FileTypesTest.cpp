/*
 * Checks how file names and type identifiers are sorted into document kinds, and how those kinds
 * are labelled. A name leads to a kind through its extension, with special cases for scans and
 * backups, while conformance between identifiers follows their parent types. The cases are tables
 * of input and expected result, so a new type is covered by adding a row. No test depends on
 * another or on files on disk.
 */
#include "store/files/FileTypes.h"
#include "store/files/DocumentType.h"
#include "store/files/FileInformation.h"

#include <gtest/gtest.h>

TEST(FileTypes, DocumentKindOfAFileName) {
    // The order of the rules shows in the rows. A base name of exactly "scan" with jpg or png
    // makes a scan, but "Scan.png" and "scan.gif" are ordinary pictures, and "scanDoubleFace"
    // counts only with jpg. Extensions of pictures and videos ignore case, whereas backup
    // extensions do not: "safe.QVBX" is not supported.
    const std::vector<std::pair<const char*, int>> cases = {
        {"photo.jpg", DocumentType::Image},
        {"photo.JPG", DocumentType::Image},
        {"icon.icns", DocumentType::Image},
        {"old.pict", DocumentType::Image},
        {"scan.jpg", DocumentType::ScanImage},
        {"scan.png", DocumentType::ScanImage},
        {"/some/dir/scan.png", DocumentType::ScanImage},
        {"Scan.png", DocumentType::Image},
        {"scan.gif", DocumentType::Image},
        {"scanDoubleFace.jpg", DocumentType::ScanDoubleImage},
        {"scanDoubleFace.png", DocumentType::Image},
        {"contract.pdf", DocumentType::PDF},
        {"clip.mov", DocumentType::Video},
        {"clip.MP4", DocumentType::Video},
        {"clip.mkv", DocumentType::Video},
        {"notes.txt", DocumentType::Other},
        {"page.html", DocumentType::Other},
        {"data.csv", DocumentType::Other},
        {"main.cpp", DocumentType::Other},
        {"letter.docx", DocumentType::Other},
        {"settings.yaml", DocumentType::Other}, // known to the system's type database as text
        {"clip.ogv", DocumentType::Video},
        {"sheet.xls", DocumentType::Other},
        {"My Résumé.pages", DocumentType::Other},
        {"talk.key", DocumentType::Other},
        {"budget.numbers", DocumentType::Other},
        {"safe.qvbk", DocumentType::Backup},
        {"safe.qvbu", DocumentType::Backup},
        {"safe.qvbx", DocumentType::Backup},
        {"safe.qvbz", DocumentType::Backup},
        {"safe.QVBX", DocumentType::NotSupported},
        {"archive.zip", DocumentType::NotSupported},
        {"song.mp3", DocumentType::NotSupported},
        {"photo.heic", DocumentType::NotSupported},
        {"README", DocumentType::NotSupported},
        {"trailing.", DocumentType::NotSupported},
        {"file.unknownextension", DocumentType::NotSupported},
    };
    // The names are decoded as UTF-8 because one of them contains accented letters.
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(FileInformation::docType(QString::fromUtf8(name)), kind) << name;
}

TEST(FileTypes, ConformanceFollowsParents) {
    struct Case {
        const char* identifier;
        const char* parent;
        bool conforms;
    };
    // Conformance runs from child to parent, also over several levels: C++ source conforms to text
    // and to data. It does not run backwards, so text is not plain text, and an unknown identifier
    // does not even conform to public.data.
    const std::vector<Case> cases = {
        {"public.plain-text", "public.text", true},
        {"public.c-plus-plus-source", "public.text", true},
        {"public.c-plus-plus-source", "public.data", true},
        {"public.text", "public.plain-text", false},
        {"com.apple.quicktime-movie", "public.movie", true},
        {"public.jpeg", "public.image", true},
        {"public.jpeg", "public.text", false},
        {"com.apple.iwork.pages.sffpages", "com.apple.iwork.pages", true},
        {"public.data", "public.text", false},
        {"unknown.identifier", "public.data", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileTypes::conformsTo(QString::fromLatin1(c.identifier), QString::fromLatin1(c.parent)), c.conforms)
            << c.identifier << " -> " << c.parent;
    // The lookup ignores the case of the extension, and an empty extension gives the unknown
    // identifier instead of an empty string.
    EXPECT_EQ(FileTypes::preferredIdentifierForExtension(QStringLiteral("JPEG")), QStringLiteral("public.jpeg"));
    EXPECT_EQ(FileTypes::preferredIdentifierForExtension(QString()), FileTypes::unknownIdentifier);
}

TEST(FileTypes, FamiliesOfKinds) {
    EXPECT_EQ(FileInformation::listOfUTIForDocType(DocumentType::Image).size(), 12);
    EXPECT_EQ(FileInformation::listOfUTIForDocType(DocumentType::PDF), QStringList{FileTypes::pdfIdentifier});
    // The position is part of the check: the general text type has to close the list for this
    // kind.
    EXPECT_EQ(FileInformation::listOfUTIForDocType(DocumentType::Other).last(), QStringLiteral("public.text"));
    // These kinds have no identifiers of their own, so the list is empty. The scan kinds 2 and 3
    // are among them, although scans are pictures.
    for (int kind : {0, 2, 3, 7, 8, 9, 10})
        EXPECT_TRUE(FileInformation::listOfUTIForDocType(kind).isEmpty()) << kind;
    EXPECT_TRUE(FileInformation::utiConformToDocType(QStringLiteral("public.rtf"), DocumentType::Other));
    EXPECT_FALSE(FileInformation::utiConformToDocType(QStringLiteral("public.rtf"), DocumentType::PDF));
    EXPECT_TRUE(FileInformation::isFileSupported(QStringLiteral("a.png")));
    EXPECT_TRUE(FileInformation::isFileSupported(QStringLiteral("a.mov")));
    // Support in this sense is narrower than having a document kind: a PDF is given the kind PDF
    // above and is still refused here, while the picture and the video pass.
    EXPECT_FALSE(FileInformation::isFileSupported(QStringLiteral("a.pdf")));
}

TEST(DocumentType, KeysAndLabels) {
    struct Case {
        int kind;
        const char* key;
        const char* singular;
        const char* plural;
    };
    // The last two rows lie outside the known range of 0 to 9. Such a number is kept as it is by
    // docType(), but borrows the key of the standard card and has empty labels.
    const std::vector<Case> cases = {
        {0, "DocumentTypeStandardCard", "card", "cards"},
        {1, "DocumentTypeImage", "picture", "pictures"},
        {2, "DocumentTypeScanImage", "picture", "pictures"},
        {3, "DocumentTypeScanDoubleImage", "picture", "pictures"},
        {4, "DocumentTypePDF", "PDF", "PDFs"},
        {5, "DocumentTypeVideo", "video", "videos"},
        {6, "DocumentTypeOther", "file", "files"},
        {7, "DocumentTypeBackup", "Backup", "Backups"},
        {8, "DocumentTypeSharing", "Sharing file", "Sharing files"},
        {9, "DocumentTypeNotSupported", "file not supported", "files not supported"},
        {10, "DocumentTypeStandardCard", "", ""},
        {-1, "DocumentTypeStandardCard", "", ""},
    };
    for (const Case& c : cases) {
        const DocumentType type = DocumentType::documentOfType(c.kind);
        EXPECT_EQ(type.docType(), c.kind);
        EXPECT_EQ(type.key(), QString::fromLatin1(c.key)) << c.kind;
        EXPECT_EQ(type.localizedSingularDescription(), QString::fromLatin1(c.singular)) << c.kind;
        EXPECT_EQ(type.localizedPluralDescription(), QString::fromLatin1(c.plural)) << c.kind;
    }
    // The two sides come from separate calls, so equality has to depend on the kind and not on
    // being the same object.
    EXPECT_EQ(DocumentType::documentOfType(4), DocumentType::documentOfType(4));
    EXPECT_NE(DocumentType::documentOfType(4), DocumentType::documentOfType(5));
    EXPECT_TRUE(DocumentType::documentOfType(7).isBackup());
    EXPECT_TRUE(DocumentType::documentOfType(8).isSharing());
    EXPECT_TRUE(DocumentType::documentOfType(9).isNotSupported());
}
