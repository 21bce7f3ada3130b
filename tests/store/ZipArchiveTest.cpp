/*
 * Exercises writing, reading and extracting zip archives, with and without a password, and packing
 * document folders into them. A typical test builds an archive from a map of relative paths to
 * contents with makeArchive, opens it with a fresh reader, extracts it and compares the map that
 * tree reads back from disk. Tests for damaged or hostile input patch the finished bytes between
 * those two steps, since the writer would not produce such archives itself. The interop tests
 * replace one side with unzip, zip or Python, so that a mistake shared by the writer and the
 * reader here cannot hide. Files live in a temporary folder of their own test.
 */
#include "ExternalTools.h"
#include "TestFiles.h"
#include "common/FileHelpers.h"
#include "common/HostileZipNames.h"

#include "store/files/PackageDocument.h"
#include "store/files/ZipArchive.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using testfiles::readFile;
using testfiles::writeFile;

// The accented letter and the spaces are deliberate test data: the external tools must derive the
// same key bytes from it, which a plain ASCII password would not prove.
const QString password = QStringLiteral("Sésame ouvre-toi 42");

// Relative path -> content of every file below `root` (hidden ones included).
QMap<QString, QByteArray> tree(const QString& root) {
    // Folders themselves are not recorded, so an empty folder goes unnoticed. A root that does not
    // exist gives an empty map, which the tests for refused archives rely on.
    QMap<QString, QByteArray> files;
    // Without the FollowSymlinks flag the iterator does not descend into linked folders.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path), readFile(path));
    }
    return files;
}

// The content differs on each call, so a test has to keep the map it packed and compare against
// that, not against a second call.
QByteArray randomBytes(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// Files that exercise the stored sizes and the chunked streams: empty, tiny, several chunks of incompressible
// data, highly compressible data, and non-ASCII names.
QMap<QString, QByteArray> sampleFiles() {
    // QMap keeps its keys sorted, so this order is not the order of the entries in the archive.
    // random.bin holds 600 * 1024 = 614400 bytes, a number the Python test looks for in its
    // listing.
    return {
        {QStringLiteral("empty.txt"), QByteArray()},
        {QStringLiteral("one.txt"), QByteArray("x")},
        {QStringLiteral("random.bin"), randomBytes(600 * 1024)},
        {QStringLiteral("dir/zeros.bin"), QByteArray(1024 * 1024, '\0')},
        {QStringLiteral("Données/Été à Zürich.txt"), QStringLiteral("Crème brûlée ✓").toUtf8()},
    };
}

// Returns the bytes of the finished archive, so that a caller can patch them and write them back.
// A null key leaves the archive unencrypted. The checks are EXPECT because ASSERT cannot be used
// in a function that returns a value.
QByteArray makeArchive(const QString& path, const QMap<QString, QByteArray>& files, const QString& key = {}) {
    ZipArchive archive;
    EXPECT_TRUE(archive.createZipFile(path, key)) << archive.lastError().toStdString();
    // Entries are added in ascending key order, so a caller places an entry in the archive through
    // its name.
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        EXPECT_TRUE(archive.addDataToZip(it.value(), it.key())) << archive.lastError().toStdString();
    // A zip keeps its central directory at the end of the file, so reading the bytes back has to
    // wait until the archive is closed.
    EXPECT_TRUE(archive.closeZipFile());
    return readFile(path);
}

} // namespace

TEST(ZipArchive, RoundTripWithAndWithoutPassword) {
    const auto files = sampleFiles();
    // The null string is the run without encryption; the same files then go through the encrypted
    // path.
    for (const QString& key : {QString(), password}) {
        SCOPED_TRACE(key.toStdString());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.zip"));
        makeArchive(path, files, key);

        ZipArchive reader;
        ASSERT_TRUE(reader.unzipOpenFile(path, key)) << reader.lastError().toStdString();
        QStringList names = reader.entryNames();
        // files.keys() is ascending, so the names are sorted to compare the sets rather than the
        // order in the archive.
        names.sort();
        EXPECT_EQ(names, files.keys());
        // Reads one entry straight into memory, apart from the extraction to disk below. A failed
        // read becomes an empty array and so shows up as a mismatch.
        EXPECT_EQ(reader.dataOfEntry(QStringLiteral("random.bin")).value_or(QByteArray()),
                  files.value(QStringLiteral("random.bin")));
        // Passing false forbids overwriting, which is no obstacle here because the folder is new.
        ASSERT_TRUE(reader.unzipFileTo(dir.filePath(QStringLiteral("out")), false)) << reader.lastError().toStdString();
        EXPECT_EQ(tree(dir.filePath(QStringLiteral("out"))), files);
    }
}

TEST(ZipArchive, WrongOrMissingPasswordIsRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    makeArchive(path, sampleFiles(), password);
    // Three ways to be wrong: no password, a different one, and the right one with a trailing
    // space, which must not be trimmed away.
    for (const QString& key : {QString(), QStringLiteral("wrong"), password + QLatin1Char(' ')}) {
        SCOPED_TRACE(key.toStdString());
        ZipArchive reader;
        // Opening succeeds even with the wrong key; the refusal comes when entry data is read.
        // Callers therefore cannot take a successful open as proof of the password.
        ASSERT_TRUE(reader.unzipOpenFile(path, key));
        // The key lengths are 0, 5 and 20, so the runs get the separate folders out-0, out-5 and
        // out-20, and one run's leftovers cannot affect another.
        const QString out = dir.filePath(QStringLiteral("out-") + QString::number(key.size()));
        EXPECT_FALSE(reader.unzipFileTo(out, false));
        EXPECT_FALSE(reader.lastError().isEmpty());
        EXPECT_FALSE(reader.dataOfEntry(QStringLiteral("random.bin")).has_value());
        // Nothing half-written is left behind.
        EXPECT_TRUE(tree(out).isEmpty());
    }
}

TEST(ZipArchive, DamagedEntryIsRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    // The long run of equal bytes makes the entry compress well, and without a password no
    // encryption header stands in front of the deflated data, so the offset below holds.
    QByteArray bytes = makeArchive(path, {{QStringLiteral("text.txt"), QByteArray(5000, 'a') + "end"}});
    // The deflated data begins right after the 30-byte local header and the name.
    const int dataStart = 30 + int(qstrlen("text.txt"));
    // The name has 8 characters, so the data starts at offset 38 and the byte at 39 is changed.
    // XOR with a non-zero value is certain to alter it, whatever it was.
    bytes[dataStart + 1] = char(bytes[dataStart + 1] ^ 0x55);
    ASSERT_TRUE(writeFile(path, bytes));
    ZipArchive reader;
    ASSERT_TRUE(reader.unzipOpenFile(path));
    // Both ways of getting at the content, into memory and onto disk, have to notice the damage.
    EXPECT_FALSE(reader.dataOfEntry(QStringLiteral("text.txt")).has_value());
    EXPECT_FALSE(reader.unzipFileTo(dir.filePath(QStringLiteral("out")), false));
}

// An entry that does not fit on the disk fails the extraction and leaves the file it would replace as it was.
TEST(ZipArchive, ExtractionThatRunsOutOfRoomFails) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    // The entry unpacks to 6144 bytes, above the 4096 set below. The archive is made before that
    // limit applies.
    makeArchive(path, {{QStringLiteral("note.txt"), QByteArray(6 * 1024, 'n')}});
    const QString out = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(writeFile(out + QStringLiteral("/note.txt"), "before"));
    ZipArchive reader;
    ASSERT_TRUE(reader.unzipOpenFile(path));
    bool extracted = true;
    {
        // The limit has its own scope around the extraction, so the checks afterwards run outside
        // it.
        const testsupport::FileSizeLimit limit(4096);
        extracted = reader.unzipFileTo(out, true);
    }
    EXPECT_FALSE(extracted);
    // The message has to name the entry that failed, not just report a failure.
    EXPECT_TRUE(reader.lastError().contains(QStringLiteral("note.txt"))) << reader.lastError().toStdString();
    // Comparing the whole tree also catches a partial or temporary file left beside the old
    // note.txt.
    EXPECT_EQ(tree(out), (QMap<QString, QByteArray>{{QStringLiteral("note.txt"), QByteArray("before")}}));
}

TEST(ZipArchive, EntriesThatLeaveTheFolderAreRefusedBeforeAnythingIsWritten) {
    // Each archive holds a harmless entry first, then the hostile one.
    for (const testsupport::HostileZipName& c : testsupport::hostileZipNames()) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("evil.zip"));
        // The writer refuses unsafe names, so the entry goes in under an acceptable one,
        // c.written, and the hostile name is patched into the finished bytes afterwards.
        QByteArray bytes = makeArchive(
            path, {{QStringLiteral("a-first.txt"), "harmless"}, {QString::fromUtf8(c.written), "/etc/passwd"}});
        ASSERT_TRUE(testsupport::patchHostileZipName(bytes, c));
        ASSERT_TRUE(writeFile(path, bytes));

        // The target lies three levels down, so a name that climbs one or two levels would still
        // land inside the temporary folder, where the checks below look for it.
        const QString out = dir.filePath(QStringLiteral("a/b/out"));
        ZipArchive reader;
        ASSERT_TRUE(reader.unzipOpenFile(path));
        EXPECT_FALSE(reader.unzipFileTo(out, true));
        EXPECT_FALSE(reader.lastError().isEmpty());
        // The harmless entry comes first, so its absence shows that the names are checked before
        // the first write and not one by one during extraction.
        EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/a-first.txt")));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("a/b/evil.txt"))));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("a/evil.txt"))));
    }
}

TEST(ZipArchive, WriterRefusesUnsafeNamesAndExistingFiles) {
    QTemporaryDir dir;
    ZipArchive archive;
    ASSERT_TRUE(archive.createZipFile(dir.filePath(QStringLiteral("a.zip"))));
    // An absolute path, a climb out of the folder, an empty path component, a climb hidden behind
    // a folder, and an empty name.
    for (const QString& name : {QStringLiteral("/abs"), QStringLiteral("../up"), QStringLiteral("a//b"),
                                QStringLiteral("a/../../b"), QString()})
        EXPECT_FALSE(archive.addDataToZip("x", name)) << name.toStdString();
    // Refused names do not spoil the writer: the archive can still be closed properly.
    EXPECT_TRUE(archive.closeZipFile());
    ZipArchive second;
    // a.zip exists by now, and creating an archive must not replace a file that is already there.
    EXPECT_FALSE(second.createZipFile(dir.filePath(QStringLiteral("a.zip"))));
}

// --- the system's tools and Python's zipfile ---

TEST(ZipArchiveInterop, OurEncryptedArchiveOpensWithUnzipAndPython) {
    REQUIRE_TOOL("unzip");
    REQUIRE_TOOL("python3");
    QTemporaryDir dir;
    const auto files = sampleFiles();
    const QString path = dir.filePath(QStringLiteral("ours.zip"));
    makeArchive(path, files, password);

    const auto ok =
        externaltools::run(QStringLiteral("unzip"), {QStringLiteral("-q"), QStringLiteral("-P"), password, path,
                                                     QStringLiteral("-d"), dir.filePath(QStringLiteral("unzip"))});
    ASSERT_EQ(ok.exitCode, 0) << ok.output.toStdString();
    EXPECT_EQ(tree(dir.filePath(QStringLiteral("unzip"))), files);
    const auto wrong = externaltools::run(QStringLiteral("unzip"),
                                          {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("wrong"), path,
                                           QStringLiteral("-d"), dir.filePath(QStringLiteral("wrong"))});
    EXPECT_NE(wrong.exitCode, 0);

    // Python checks every entry's CRC while reading it; a wrong password raises. The one-byte password check of
    // this encryption lets one wrong password in 256 through, and then the damaged data fails its CRC or its
    // inflation instead: any error counts as refused.
    const QString script = QStringLiteral("import sys, zipfile\n"
                                          "z = zipfile.ZipFile(sys.argv[1])\n"
                                          "for i in z.infolist():\n"
                                          "    data = z.read(i, pwd=sys.argv[2].encode())\n"
                                          "    print(i.filename, len(data))\n"
                                          "try:\n"
                                          "    z.read('random.bin', pwd=b'wrong')\n"
                                          "    print('WRONG PASSWORD ACCEPTED')\n"
                                          "except Exception:\n"
                                          "    pass\n");
    // With -c, the arguments after the script start at sys.argv[1]: first the archive, then the
    // password, which the script encodes as UTF-8.
    const auto python = externaltools::run(QStringLiteral("python3"), {QStringLiteral("-c"), script, path, password});
    ASSERT_EQ(python.exitCode, 0) << python.output.toStdString();
    const QString listing = QString::fromUtf8(python.output);
    // Python prints the size in bytes: the 14 characters of the text take 19 bytes in UTF-8. The
    // match also needs the name to be marked as UTF-8 in the archive, since zipfile otherwise
    // decodes names as code page 437.
    EXPECT_TRUE(listing.contains(QStringLiteral("Données/Été à Zürich.txt %1")
                                     .arg(files.value(QStringLiteral("Données/Été à Zürich.txt")).size())));
    // 614400 is 600 * 1024, the size sampleFiles gives random.bin.
    EXPECT_TRUE(listing.contains(QStringLiteral("random.bin 614400")));
    EXPECT_FALSE(listing.contains(QStringLiteral("WRONG PASSWORD ACCEPTED")));
}

TEST(ZipArchiveInterop, ArchivesOfZipAndPythonOpenHere) {
    REQUIRE_TOOL("zip");
    REQUIRE_TOOL("python3");
    QTemporaryDir dir;
    const auto files = sampleFiles();
    const QString source = dir.filePath(QStringLiteral("source"));
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        ASSERT_TRUE(writeFile(source + QLatin1Char('/') + it.key(), it.value()));

    // zip -P: encrypted, with the check byte taken from the time (data descriptor form).
    const QString zipped = dir.filePath(QStringLiteral("zip.zip"));
    // zip packs "." from inside the source folder, so the names are relative to it. The archive is
    // written outside that folder and cannot pack itself. With -r, zip also adds entries for
    // folders, which the reader has to accept.
    const auto z = externaltools::run(
        QStringLiteral("zip"),
        {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-P"), password, zipped, QStringLiteral(".")},
        source);
    ASSERT_EQ(z.exitCode, 0) << z.output.toStdString();
    // Python: plain archive, deflated and stored entries.
    const QString pythonZip = dir.filePath(QStringLiteral("python.zip"));
    // The script stores one.txt uncompressed and deflates the rest, so both methods are read from
    // one archive.
    const auto p = externaltools::run(QStringLiteral("python3"),
                                      {QStringLiteral("-c"),
                                       QStringLiteral("import sys, zipfile, os\n"
                                                      "src, out = sys.argv[1], sys.argv[2]\n"
                                                      "with zipfile.ZipFile(out, 'w') as z:\n"
                                                      "    for root, dirs, names in os.walk(src):\n"
                                                      "        for n in names:\n"
                                                      "            full = os.path.join(root, n)\n"
                                                      "            arc = os.path.relpath(full, src)\n"
                                                      "            method = zipfile.ZIP_STORED if n == 'one.txt' "
                                                      "else zipfile.ZIP_DEFLATED\n"
                                                      "            z.write(full, arc, compress_type=method)\n"),
                                       source, pythonZip});
    ASSERT_EQ(p.exitCode, 0) << p.output.toStdString();

    // The zip archive needs the password, while the Python one is plain and opens with a null key.
    for (const auto& [path, key] : {std::pair{zipped, password}, std::pair{pythonZip, QString()}}) {
        SCOPED_TRACE(path.toStdString());
        ZipArchive reader;
        ASSERT_TRUE(reader.unzipOpenFile(path, key)) << reader.lastError().toStdString();
        const QString out = path + QStringLiteral(".out");
        ASSERT_TRUE(reader.unzipFileTo(out, false)) << reader.lastError().toStdString();
        EXPECT_EQ(tree(out), files);
    }
    ZipArchive wrong;
    // As with archives written here, a wrong password passes the open and fails at extraction.
    ASSERT_TRUE(wrong.unzipOpenFile(zipped, QStringLiteral("wrong")));
    EXPECT_FALSE(wrong.unzipFileTo(dir.filePath(QStringLiteral("wrong")), false));
}

// --- package documents ---

TEST(PackageDocument, FolderNamesAreFolded) {
    // Accents are dropped and a space becomes an underscore, one for one: two spaces give two
    // underscores. Greek letters stay Greek and lose just their accents, so folding is not a
    // reduction to ASCII.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("My Résumé.pages"), QStringLiteral("My_Resume.pages")},
        {QStringLiteral("Crème  brûlée.key"), QStringLiteral("Creme__brulee.key")},
        {QStringLiteral("Plain.numbers"), QStringLiteral("Plain.numbers")},
        {QStringLiteral("Ελληνικά έγγραφα"), QStringLiteral("Ελληνικα_εγγραφα")},
    };
    for (const auto& [name, folded] : cases)
        EXPECT_EQ(PackageDocument::folderName(name), folded) << name.toStdString();
}

TEST(PackageDocument, PackageZipsAndUnzipsToTheSameTree) {
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("My Résumé.pages"));
    const QMap<QString, QByteArray> files = {
        {QStringLiteral("Index/Document.iwa"), randomBytes(70000)},
        {QStringLiteral("Données/Été.txt"), "été"},
        {QStringLiteral("preview.jpg"), randomBytes(1000)},
        {QStringLiteral("empty"), QByteArray()},
    };
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        ASSERT_TRUE(writeFile(package + QLatin1Char('/') + it.key(), it.value()));
    // This file is missing from the expected map. As tree lists hidden files too, the comparison
    // at the end would reveal it had it been packed.
    ASSERT_TRUE(writeFile(package + QStringLiteral("/.DS_Store"), "hidden"));
    // A link back up the tree is not followed.
    ASSERT_TRUE(QFile::link(package, package + QStringLiteral("/Index/loop")));

    // The archive goes beside the package, not into it, so it cannot become part of what is being
    // packed.
    const QString archivePath = package + QStringLiteral(".zip");
    QString error;
    ASSERT_TRUE(PackageDocument::zipDirectory(package, archivePath, &error)) << error.toStdString();
    // Packing leaves the original folder in place.
    EXPECT_TRUE(QFileInfo(package).isDir());

    ZipArchive reader;
    ASSERT_TRUE(reader.unzipOpenFile(archivePath));
    // Entries sit under the folded package name, so unpacking recreates one top folder,
    // My_Resume.pages, rather than My Résumé.pages.
    for (const QString& name : reader.entryNames())
        EXPECT_TRUE(name.startsWith(QStringLiteral("My_Resume.pages/"))) << name.toStdString();
    // Equal counts mean four entries: none for folders, the hidden file or the link.
    EXPECT_EQ(reader.entryNames().size(), files.size());
    reader.unzipCloseFile();

    const QString out = dir.filePath(QStringLiteral("out"));
    // An existing file is replaced without asking, and the new content is empty, so the old text
    // must really be cut off.
    ASSERT_TRUE(writeFile(out + QStringLiteral("/My_Resume.pages/empty"), "to be replaced"));
    ASSERT_TRUE(PackageDocument::unzipDocument(archivePath, out, &error)) << error.toStdString();
    EXPECT_EQ(tree(out + QStringLiteral("/My_Resume.pages")), files);
}

TEST(PackageDocument, AFileThatCannotBeReadFailsTheWholeArchive) {
    // Root can read a file whatever its mode, so the unreadable file below would be packed and the
    // test would prove nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("Doc.key"));
    ASSERT_TRUE(writeFile(package + QStringLiteral("/a.txt"), "a"));
    ASSERT_TRUE(writeFile(package + QStringLiteral("/secret.txt"), "b"));
    // An empty set of permissions takes read access away from the owner as well.
    QFile::setPermissions(package + QStringLiteral("/secret.txt"), QFile::Permissions());
    QString error;
    EXPECT_FALSE(PackageDocument::zipDirectory(package, package + QStringLiteral(".zip"), &error));
    EXPECT_FALSE(error.isEmpty());
    // No archive remains, not even one holding the readable a.txt, so a caller cannot mistake a
    // partial result for the whole document.
    EXPECT_FALSE(QFileInfo::exists(package + QStringLiteral(".zip")));
}

TEST(ZipArchive, BackslashesSeparateFoldersAndTheLaterOfTwoEntriesWins) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("other.zip"));
    // Written with slashes, then patched to backslashes as other systems write them.
    ZipArchive writer;
    // The writer accepts the same name twice below, which is what sets up the duplicate.
    ASSERT_TRUE(writer.createZipFile(path, password));
    ASSERT_TRUE(writer.addDataToZip("first", QStringLiteral("top/same.txt")));
    ASSERT_TRUE(writer.addDataToZip("win", QStringLiteral("top/sub/win.txt")));
    ASSERT_TRUE(writer.addDataToZip("second", QStringLiteral("top/same.txt")));
    ASSERT_TRUE(writer.closeZipFile());
    QByteArray bytes = readFile(path);
    // Replaces the name in both places where a zip stores it, the local header and the central
    // directory. Both spellings have the same length, so the recorded offsets stay valid, and
    // names are not encrypted, so they can be found despite the password.
    bytes.replace("top/sub/win.txt", "top\\sub\\win.txt");
    ASSERT_TRUE(writeFile(path, bytes));

    ZipArchive reader;
    ASSERT_TRUE(reader.unzipOpenFile(path, password));
    // The names come back in archive order, with backslashes turned into slashes and the duplicate
    // still listed twice.
    EXPECT_EQ(reader.entryNames(), (QStringList{QStringLiteral("top/same.txt"), QStringLiteral("top/sub/win.txt"),
                                                QStringLiteral("top/same.txt")}));
    // Looking an entry up by name gives the last one of that name, in line with what extraction
    // writes.
    EXPECT_EQ(reader.dataOfEntry(QStringLiteral("top/same.txt")).value_or(QByteArray()), QByteArray("second"));
    const QString out = dir.filePath(QStringLiteral("out"));
    // Without overwriting too: only the later entry is written.
    ASSERT_TRUE(reader.unzipFileTo(out, false)) << reader.lastError().toStdString();
    EXPECT_EQ(tree(out), (QMap<QString, QByteArray>{{QStringLiteral("top/same.txt"), "second"},
                                                    {QStringLiteral("top/sub/win.txt"), "win"}}));
}

TEST(ZipArchive, LimitsAndTheNameFilterAreKept) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("limits.zip"));
    // The entries hold 100, 200 and 300 bytes: three entries, the largest 300, 600 in total. The
    // limits below are set exactly to these figures or one under.
    makeArchive(path, {{QStringLiteral("a.txt"), QByteArray(100, 'a')},
                       {QStringLiteral("b.txt"), QByteArray(200, 'b')},
                       {QStringLiteral("c.txt"), QByteArray(300, 'c')}});
    struct Case {
        const char* label;
        ZipArchive::Limits limits;
        bool extracted;
    };
    // The limits are inclusive: 3, 300 and 600 pass, and lowering one of them by one, to 2, 299 or
    // 599, is enough for a refusal.
    for (const Case& c :
         {Case{"within every limit", {3, 300, 600}, true}, Case{"too many entries", {2, 300, 600}, false},
          Case{"one entry too large", {3, 299, 600}, false}, Case{"too large in total", {3, 300, 599}, false}}) {
        SCOPED_TRACE(c.label);
        const QString out = dir.filePath(QString::fromUtf8(c.label));
        ZipArchive reader;
        // Limits are set before opening, so they are already in place when the archive's directory
        // is read.
        reader.setLimits(c.limits);
        const bool opened = reader.unzipOpenFile(path);
        // The refusal may come from the open or from the extraction; the test accepts either.
        EXPECT_EQ(opened && reader.unzipFileTo(out, true), c.extracted);
        // An empty output folder is tolerated after a refusal, but not a file in it.
        EXPECT_EQ(QDir(out).exists() && !QDir(out).isEmpty(), c.extracted);
        if (!c.extracted) {
            EXPECT_FALSE(reader.lastError().isEmpty());
        }
    }

    ZipArchive filtered;
    // An entry the filter turns down is skipped without failing the extraction, unlike one that
    // breaks a limit.
    filtered.setEntryNameFilter([](const QString& name) { return name != QLatin1String("b.txt"); });
    ASSERT_TRUE(filtered.unzipOpenFile(path));
    ASSERT_TRUE(filtered.unzipFileTo(dir.filePath(QStringLiteral("filtered")), true));
    EXPECT_EQ(tree(dir.filePath(QStringLiteral("filtered"))).keys(),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("c.txt")}));
}

TEST(ZipArchive, ArchivesAreWrittenForTheirOwnerOnly) {
    QTemporaryDir dir;
    // Also under a umask that lets everyone read new files.
    for (const mode_t mask : {mode_t(022), mode_t(0)}) {
        const QString path = dir.filePath(QStringLiteral("safe-%1.zip").arg(mask));
        // The umask belongs to the whole process, so the previous one is put back as soon as the
        // archive is written.
        const mode_t previous = ::umask(mask);
        makeArchive(path, {{QStringLiteral("a.txt"), QByteArray("secret")}}, password);
        ::umask(previous);
        struct stat written {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &written), 0);
        // A file created with the usual 0666 would end up as 0644 or 0666 under these masks, so
        // 0600 has to be asked for explicitly. 07777 strips the file type and keeps the permission
        // and special bits.
        EXPECT_EQ(written.st_mode & 07777, 0600u) << "umask " << mask;
    }
}

// Archives of encrypted files barely compress: an entry, or the archive as a whole, that declares far more than its
// packed bytes is refused from its directory alone, before anything is written; a writer runs the same check.
TEST(ZipArchive, EntriesDeclaringFarMoreThanTheyPackAreRefused) {
    ZipArchive::Limits limits;
    limits.maxExpansion = 10;
    limits.expansionAllowance = 1000;
    // The bound is the packed size times maxExpansion plus the allowance: 50 * 10 + 1000 = 1500,
    // so 1500 passes and 1501 does not.
    EXPECT_TRUE(limits.acceptsEntry(1500, 50));
    EXPECT_FALSE(limits.acceptsEntry(1501, 50));
    EXPECT_TRUE(limits.acceptsEntry(100000)) << "not packed yet: only the size bound";
    EXPECT_FALSE(limits.acceptsEntry(limits.maxEntrySize + 1));
    // The same sum over the whole archive: 100 * 10 + 1000 = 2000 bytes for the three entries
    // together.
    EXPECT_TRUE(limits.acceptsArchive(3, 2000, 100));
    EXPECT_FALSE(limits.acceptsArchive(3, 2001, 100));
    EXPECT_FALSE(limits.acceptsArchive(limits.maxEntries + 1, 1));
    // Default limits set no bound on expansion, so one packed byte may declare 1 GiB; a caller has
    // to turn the check on.
    EXPECT_TRUE(ZipArchive::Limits{}.acceptsEntry(1 << 30, 1)) << "without a bound on expansion";

    QTemporaryDir dir;
    const QString bomb = dir.filePath(QStringLiteral("bomb.zip"));
    const QString sound = dir.filePath(QStringLiteral("sound.zip"));
    // A mebibyte of zeros deflates to roughly a kilobyte, far beyond a factor of ten. The small
    // a.txt comes first and passes, so the failure has to be pinned on the second entry.
    makeArchive(bomb,
                {{QStringLiteral("a.txt"), QByteArray("a")}, {QStringLiteral("zeros.bin"), QByteArray(1 << 20, '\0')}},
                password);
    makeArchive(sound, {{QStringLiteral("random.bin"), randomBytes(600 * 1024)}}, password);
    // With 64 KiB of allowance, small entries pass whatever their ratio, while the 1048576 bytes
    // of zeros remain well above the bound.
    limits.expansionAllowance = 64 * 1024;
    ZipArchive checked;
    checked.setLimits(limits);
    ASSERT_TRUE(checked.unzipOpenFile(bomb, password));
    // The check can be run on its own after opening, without choosing an output folder.
    EXPECT_FALSE(checked.checkEntries());
    // The reason and the entry are available separately from the message, so a caller can tell
    // excessive expansion from other failures.
    EXPECT_EQ(checked.failure(), ZipArchive::Failure::Expanded);
    EXPECT_EQ(checked.failedEntry(), QStringLiteral("zeros.bin"));
    const QString out = dir.filePath(QStringLiteral("out"));
    EXPECT_FALSE(checked.unzipFileTo(out, true));
    EXPECT_FALSE(QDir(out).exists() && !QDir(out).isEmpty()) << "nothing is written";
    // The same reader is closed and used again, which shows that an earlier refusal does not carry
    // over to the next archive.
    checked.unzipCloseFile();

    ASSERT_TRUE(checked.unzipOpenFile(sound, password));
    // Random data hardly shrinks, so its declared size stays near its packed size and passes under
    // the very limits that refused the other archive.
    EXPECT_TRUE(checked.checkEntries()) << checked.lastError().toStdString();
    EXPECT_TRUE(checked.unzipFileTo(out, true)) << checked.lastError().toStdString();
}
