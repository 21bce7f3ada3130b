/*
 * Checks the file helpers against real files in temporary folders: counting, sizing, listing, copy
 * names, dates and the removal of empty trees. Each test builds its own QTemporaryDir, which
 * deletes its content when the test ends, so the tests share no state. The helpers under test are
 * static calls that take paths, and the expectations pin down how they tell an empty result from a
 * failed one. Pasteboard and alignment names are checked in memory, without files.
 */
#include "store/files/FileInformation.h"
#include "store/files/DocumentType.h"
#include "store/files/iOSMacFileRepresentation.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates missing parent folders first, because opening a QFile does not make them. A failed
// ASSERT leaves only this helper, not the calling test, which then goes on with the failure
// recorded.
void writeFile(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size)); // sparse: no disk space needed
}

// Runs `body` with a folder that this process cannot list. Root lists every folder whatever its mode, so as root
// the body runs under the effective identity of an unprivileged user, which root takes back afterwards.
template <typename Body> void withUnreadableFolder(const QString& folder, Body body) {
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0), 0);
    // Asks for the effective user before it is changed, since the answer also decides whether to
    // switch back after the body.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::seteuid(65534), 0);
    }
    body();
    // The identity must come back before the chmod below: the unprivileged user does not own the
    // folder and could not restore its mode. Without that mode the temporary folder could not be
    // cleaned up by an ordinary user.
    if (root) {
        ASSERT_EQ(::seteuid(0), 0);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
}

} // namespace

// Removal is allowed only when the count is a proven zero. A hidden file, a link or a folder that
// cannot be read must each keep the whole tree in place.
TEST(FileInformation, OnlyATreeProvedToHoldNoFileIsRemoved) {
    const struct {
        const char* name;
        std::vector<const char*> files; // relative paths of files to make ("dir/" only makes a folder)
        std::optional<qint64> count;    // nothing: the tree cannot be read
        bool unreadableSubfolder;
    } cases[] = {
        {"truly empty", {}, 0, false},
        {"empty folders only", {"contextKeys/", "RootUserDocument/c_1/"}, 0, false},
        {"a hidden file only", {"contextKeys/", ".keep"}, 1, false},
        {"a hidden file in a hidden folder", {".cache/.state"}, 1, false},
        {"a link", {"contextKeys/"}, 1, false},
        {"an unreadable subfolder", {"locked/"}, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // QTemporaryDir makes a folder that only its owner may enter. When the tests run as root,
        // the unprivileged user must still be able to pass through it, or the failure would come
        // from here and not from the locked subfolder.
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString tree = dir.filePath(QStringLiteral("target"));
        ASSERT_TRUE(QDir().mkpath(tree));
        for (const char* file : c.files) {
            const QString path = tree + QLatin1Char('/') + QString::fromLatin1(file);
            // A trailing slash asks for a folder, so "contextKeys/" is made as an empty folder
            // while ".keep" becomes a one-byte file.
            if (path.endsWith(QLatin1Char('/'))) {
                ASSERT_TRUE(QDir().mkpath(path));
            } else {
                writeFile(path, 1);
            }
        }
        // The case is picked by its name, so renaming it in the table would drop the link. The
        // link points to the folder above the tree; the expected count of 1 means it counts as one
        // entry and is not followed back into the tree.
        if (QString::fromLatin1(c.name) == QLatin1String("a link")) {
            ASSERT_TRUE(QFile::link(dir.path(), tree + QStringLiteral("/contextKeys/link")));
        }
        // Kept as a lambda because the unreadable case must run it while the folder is locked. It
        // tries removal only where refusal is expected; the empty trees are removed further down.
        const auto check = [&] {
            EXPECT_EQ(FileInformation::nbFilesIncludingHidden(tree), c.count);
            if (c.count == qint64(0))
                return;
            EXPECT_FALSE(FileInformation::removeEmptyFolderTree(tree));
        };
        if (c.unreadableSubfolder)
            withUnreadableFolder(tree + QStringLiteral("/locked"), check);
        else
            check();
        // An optional without a value does not equal 0, so the unreadable tree takes the path
        // below, where everything must still exist.
        if (c.count == qint64(0)) {
            EXPECT_TRUE(FileInformation::removeEmptyFolderTree(tree));
            EXPECT_FALSE(QFileInfo::exists(tree));
            continue;
        }
        EXPECT_TRUE(QFileInfo(tree).isDir());
        for (const char* file : c.files)
            EXPECT_TRUE(QFileInfo::exists(tree + QLatin1Char('/') + QString::fromLatin1(file))) << file;
    }
    // A path that does not exist counts as 0 files, unlike an unreadable folder, which gives no
    // count.
    EXPECT_EQ(FileInformation::nbFilesIncludingHidden(QStringLiteral("/nonexistent/quivern")), qint64(0));
}

// The step to KB comes at 1023, one byte early: 1022 stays in bytes, while 1023 / 1024 = 0.999 is
// rounded to "1.0 KB". GB is the largest unit, so 5 << 40 bytes read as 5 * 1024 = 5120.0 GB.
TEST(FileInformation, SizeTexts) {
    const std::vector<std::pair<qint64, const char*>> cases = {
        {0, "0 bytes"},   {1, "1 bytes"},      {1022, "1022 bytes"},     {1023, "1.0 KB"},
        {1536, "1.5 KB"}, {1048576, "1.0 MB"}, {3000000000LL, "2.8 GB"}, {5LL << 40, "5120.0 GB"},
    };
    for (const auto& [size, text] : cases)
        EXPECT_EQ(FileInformation::formatSize(size), QString::fromLatin1(text)) << size;
}

TEST(FileInformation, SizesAreFullByteCountsAndSkipHiddenFiles) {
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.bin"));
    // 3000000000 is above 2147483647, so a size squeezed into a signed 32-bit number would show up
    // here.
    writeFile(big, 3000000000LL);
    EXPECT_EQ(FileInformation::sizeInBytes(big), 3000000000LL);
    EXPECT_EQ(FileInformation::localizedSize(big).value_or(QString()), QStringLiteral("2.8 GB"));

    const QString tree = dir.filePath(QStringLiteral("tree"));
    writeFile(tree + QStringLiteral("/a"), 100);
    writeFile(tree + QStringLiteral("/sub/b"), 20);
    writeFile(tree + QStringLiteral("/.hidden"), 1000);
    writeFile(tree + QStringLiteral("/.hiddendir/c"), 1000);
    // Only a (100) and sub/b (20) add up to 120; the 1000 bytes in .hidden and the 1000 inside
    // .hiddendir are left out.
    EXPECT_EQ(FileInformation::sizeInBytes(tree), 120);
    EXPECT_EQ(FileInformation::getDirectoryFileSize(tree), 120);
    EXPECT_EQ(FileInformation::localizedSize(tree).value_or(QString()), QStringLiteral("120 bytes"));
    // Folders are not counted themselves: a and sub/b make 2, with nothing for sub.
    EXPECT_EQ(FileInformation::nbFiles(tree), 2);
    EXPECT_EQ(FileInformation::nbFiles(big), 1);
    // A missing path has size 0 and no files, but its size text has no value, so only the text
    // tells it from an empty file.
    EXPECT_EQ(FileInformation::sizeInBytes(dir.filePath(QStringLiteral("missing"))), 0);
    EXPECT_EQ(FileInformation::nbFiles(dir.filePath(QStringLiteral("missing"))), 0);
    EXPECT_FALSE(FileInformation::localizedSize(dir.filePath(QStringLiteral("missing"))).has_value());
}

TEST(FileInformation, ListingSkipsHiddenEntriesAndFailsOnMissingFolders) {
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("a.txt")), 1);
    writeFile(dir.filePath(QStringLiteral(".DS_Store")), 1);
    writeFile(dir.filePath(QStringLiteral("c_1/x")), 1);
    auto entries = FileInformation::contentOfDirectory(dir.path());
    ASSERT_TRUE(entries.has_value());
    // Sorted so that the comparison does not depend on the order in which entries are listed.
    entries->sort();
    // Entries are full paths of the top level only: c_1 appears, but c_1/x does not.
    EXPECT_EQ(*entries, (QStringList{dir.filePath(QStringLiteral("a.txt")), dir.filePath(QStringLiteral("c_1"))}));
    EXPECT_FALSE(FileInformation::contentOfDirectory(dir.filePath(QStringLiteral("missing"))).has_value());
    EXPECT_FALSE(FileInformation::contentOfDirectory(dir.filePath(QStringLiteral("a.txt"))).has_value());
    EXPECT_TRUE(FileInformation::isDirectory(dir.filePath(QStringLiteral("c_1"))));
    EXPECT_FALSE(FileInformation::isDirectory(dir.filePath(QStringLiteral("a.txt"))));
    EXPECT_FALSE(FileInformation::isDirectory(dir.filePath(QStringLiteral("missing"))));

    writeFile(dir.filePath(QStringLiteral("photo.jpg")), 1);
    writeFile(dir.filePath(QStringLiteral("scan.png")), 1);
    // Unlike the listing above, this returns bare file names. Only photo.jpg is expected for this
    // type, although scan.png lies beside it.
    EXPECT_EQ(DocumentType::documentOfType(DocumentType::Image).documentOfTypeAtPath(dir.path()),
              QStringList{QStringLiteral("photo.jpg")});
}

TEST(FileInformation, CopyNamesAndDates) {
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("report.pdf"));
    // A free name comes back unchanged; the suffix is added only once the file exists.
    EXPECT_EQ(FileInformation::URLAppendedByCopyIfAlreadyExisting(report), report);
    writeFile(report, 1);
    EXPECT_EQ(FileInformation::URLAppendedByCopyIfAlreadyExisting(report),
              dir.filePath(QStringLiteral("report - Copy.pdf")));
    writeFile(dir.filePath(QStringLiteral("report - Copy.pdf")), 1);
    // The suffix is appended to the taken copy name, not numbered, which gives "report - Copy -
    // Copy.pdf".
    EXPECT_EQ(FileInformation::URLAppendedByCopyIfAlreadyExisting(report),
              dir.filePath(QStringLiteral("report - Copy - Copy.pdf")));
    const QString notes = dir.filePath(QStringLiteral("notes"));
    writeFile(notes, 1);
    // A name without an extension still gets the dot, so "notes" becomes "notes - Copy.".
    EXPECT_EQ(FileInformation::URLAppendedByCopyIfAlreadyExisting(notes),
              dir.filePath(QStringLiteral("notes - Copy.")));

    QFile a(report), b(notes);
    const QDateTime when = QDateTime::currentDateTime().addDays(-1);
    // setFileTime needs an open file. Both files get the same time, so neither may count as older;
    // later notes moves 60 seconds ahead, and only then is report older.
    ASSERT_TRUE(a.open(QIODevice::ReadWrite) && a.setFileTime(when, QFileDevice::FileModificationTime));
    ASSERT_TRUE(b.open(QIODevice::ReadWrite) && b.setFileTime(when, QFileDevice::FileModificationTime));
    a.close();
    b.close();
    EXPECT_FALSE(FileInformation::isOlderThan(report, notes));
    EXPECT_FALSE(FileInformation::isOlderThan(notes, report));
    ASSERT_TRUE(b.open(QIODevice::ReadWrite) && b.setFileTime(when.addSecs(60), QFileDevice::FileModificationTime));
    b.close();
    EXPECT_TRUE(FileInformation::isOlderThan(report, notes));
    EXPECT_FALSE(FileInformation::isOlderThan(report, dir.filePath(QStringLiteral("missing"))));
    EXPECT_TRUE(FileInformation::localizedModificationDate(report).has_value());
    EXPECT_FALSE(FileInformation::localizedModificationDate(dir.filePath(QStringLiteral("missing"))).has_value());

    // Every occurrence is replaced, not just the first. When nothing is left of the text, the
    // result has no value instead of being empty.
    EXPECT_EQ(FileInformation::replaceURLPart(QStringLiteral("/a/b/a"), QStringLiteral("a"), QStringLiteral("x")),
              QStringLiteral("/x/b/x"));
    EXPECT_FALSE(FileInformation::replaceURLPart(QStringLiteral("abc"), QStringLiteral("abc"), QString()).has_value());
}

// A web address counts as item information just as a list of URLs does, while plain text does not.
// A null pasteboard is accepted and answers false.
TEST(FileInformation, PasteboardLocations) {
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.org/page"))});
    EXPECT_EQ(FileInformation::urlsFromPasteBoard(&web), QList<QUrl>{QUrl(QStringLiteral("https://example.org/page"))});
    EXPECT_TRUE(FileInformation::isPasteBoardContainingItemsInformation(&web));
    QMimeData text;
    text.setText(QStringLiteral("plain"));
    EXPECT_FALSE(FileInformation::isPasteBoardContainingItemsInformation(&text));
    EXPECT_FALSE(FileInformation::isPasteBoardContainingItemsInformation(nullptr));
}

TEST(FileInformation, AlignmentNames) {
    using R = iOSMacFileRepresentation;
    // Names must match exactly, including case: "alignmentjustified" and "ALIGNMENTRIGHT" fall
    // back to Left, as does a null string.
    const std::vector<std::pair<QString, R::TextAlignment>> cases = {
        {QStringLiteral("AlignmentLeft"), R::Left},       {QStringLiteral("AlignmentRight"), R::Right},
        {QStringLiteral("AlignmentCenter"), R::Center},   {QStringLiteral("AlignmentJustified"), R::Justified},
        {QStringLiteral("AlignmentNatural"), R::Natural}, {QStringLiteral("alignmentjustified"), R::Left},
        {QStringLiteral("ALIGNMENTRIGHT"), R::Left},      {QString(), R::Left},
    };
    for (const auto& [name, alignment] : cases)
        EXPECT_EQ(R::alignementFromString(name), alignment) << name.toStdString();
}
