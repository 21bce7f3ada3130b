/*
 * Runs batches of backup tasks, restores files and extracts archives inside temporary folders,
 * then checks the outcome on disk or in the callbacks. The batch tests go through one helper that
 * records each progress value and the final result, and holds the test until the completion has
 * arrived. The archive test then opens the finished zip with a separate reader, so the content is
 * checked independently of the tasks that wrote it. The restore and extraction tests call their
 * functions directly and look at the return value.
 */
#include "backup/ImportExportUtil.h"

#include "common/FileHelpers.h"
#include "common/TestSupport.h"
#include "store/resources/BuiltInSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

struct BatchRun {
    std::vector<double> progress;
    // Stays empty until the completion callback runs, which is what start() waits for. Use a new
    // object for each run: a result left from an earlier one would end the wait at once, and
    // progress would be appended to the old values.
    std::optional<std::pair<bool, QVariant>> result;

    void start(const QList<ImportExportUtil::BatchTask>& tasks, const ImportExportUtil::CancelBlock& cancel) {
        // Both callbacks write through this, so the object must stay in place until the completion
        // has run.
        ImportExportUtil::executeBatchTask(
            tasks, cancel, [this](double value) { progress.push_back(value); }, QStringLiteral("done"),
            [this](bool success, const QVariant& object) { result = std::make_pair(success, object); });
        EXPECT_TRUE(testsupport::waitUntil([this] { return result.has_value(); }));
    }
};

// Removing a path that does not exist counts as success, as the "all done" case shows, so
// removal(missing) serves as a harmless step that passes.
ImportExportUtil::BatchTask removal(const QString& path) {
    return {QStringLiteral("removeFile:"), {{QStringLiteral("filePath"), path}}};
}

TEST(BatchTask, RunsInOrderAndStopsAtTheFirstFailureOrCancel) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing"));
    // A move needs its source, so the same missing path that removal() accepts makes this task
    // fail.
    const ImportExportUtil::BatchTask failing{
        QStringLiteral("moveFileFromPath:"),
        {{QStringLiteral("filePath"), missing}, {QStringLiteral("toPath"), dir.filePath(QStringLiteral("to"))}}};
    struct Case {
        const char* label;
        QList<ImportExportUtil::BatchTask> tasks;
        bool cancel;
        std::vector<double> progress;
        bool success;
    };
    // Progress is 0.0 at the start, then finished tasks divided by all tasks. With the failure at
    // index 2 of 5, two tasks finish, giving 0/5, 1/5 and 2/5, and nothing follows. The values are
    // compared exactly, so 0.2 and 0.4 need the float suffix: widened to double they differ from
    // the double literals, while 0.5 and 1.0 are the same in both.
    const std::vector<Case> cases = {
        {"no task", {}, false, {0.0}, true},
        {"cancelled at once", {removal(missing), removal(missing)}, true, {0.0}, false},
        {"error at index 2 of 5",
         {removal(missing), removal(missing), failing, removal(missing), removal(missing)},
         false,
         {0.0, 0.2f, 0.4f},
         false},
        {"unknown task", {{QStringLiteral("formatDisk:"), {}}}, false, {0.0}, false},
        {"all done", {removal(missing), removal(missing)}, false, {0.0, 0.5, 1.0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BatchRun run;
        run.start(c.tasks, [&c] { return c.cancel; });
        EXPECT_EQ(run.progress, c.progress);
        EXPECT_EQ(run.result->first, c.success);
        // The object passed to executeBatchTask comes back only on success; a failed or cancelled
        // run delivers an invalid QVariant.
        EXPECT_EQ(run.result->second, c.success ? QVariant(QStringLiteral("done")) : QVariant());
    }
}

TEST(BatchTask, ZipTasksWriteAnArchiveAndAMissingFileStopsTheRun) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.txt"));
    ASSERT_TRUE(testsupport::writeBytes(file, "content of a"));
    const QString password = BuiltInSettings::archivePassword();
    // The order matters: closeZip: takes no parameters and addFileToZip: names no archive, so both
    // work on the one the first task opened.
    auto tasksFor = [&](const QString& zipPath, const QString& source) {
        return QList<ImportExportUtil::BatchTask>{
            {QStringLiteral("createZIPFile:"),
             {{QStringLiteral("zipFile"), zipPath}, {QStringLiteral("zipKey"), password}}},
            {QStringLiteral("addFileToZip:"),
             {{QStringLiteral("filePath"), source}, {QStringLiteral("nameInZip"), QStringLiteral("dir/a.txt")}}},
            {QStringLiteral("closeZip:"), {}}};
    };
    BatchRun good;
    const QString zipPath = dir.filePath(QStringLiteral("good.zip"));
    good.start(tasksFor(zipPath, file), nullptr);
    ASSERT_TRUE(good.result->first);
    ZipArchive reader;
    ASSERT_TRUE(reader.unzipOpenFile(zipPath, password));
    // A missing entry becomes an empty array here and fails the comparison, instead of
    // dereferencing an empty optional.
    EXPECT_EQ(reader.dataOfEntry(QStringLiteral("dir/a.txt")).value_or(QByteArray()), QByteArray("content of a"));

    BatchRun bad;
    bad.start(tasksFor(dir.filePath(QStringLiteral("bad.zip")), dir.filePath(QStringLiteral("gone.txt"))), nullptr);
    EXPECT_FALSE(bad.result->first);
    // Creating the archive is the one task of three that finishes, hence a single step of 1/3
    // after the start, computed in float to match exactly.
    EXPECT_EQ(bad.progress, (std::vector<double>{0.0, float(1) / float(3)}));
}

TEST(BatchTask, RestoreFilesMovesOnlyNamesWithOneTilde) {
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("from"));
    const QString to = dir.filePath(QStringLiteral("to"));
    ASSERT_TRUE(QDir().mkpath(from));
    // Only the first name is split, into folder FILE_INFO and file ABC. The others have two
    // tildes, none, an empty folder part, or ".." as the folder, which would lead out of the
    // target.
    for (const char* name : {"FILE_INFO~ABC", "A~B~C", "plain", "~lead", "..~x"})
        ASSERT_TRUE(testsupport::writeBytes(QDir(from).filePath(QLatin1String(name)), name));
    // An empty optional means no error; names that are left behind do not count as one.
    EXPECT_FALSE(
        ImportExportUtil::restoreFiles({{QStringLiteral("FromDir"), from}, {QStringLiteral("ToDir"), to}}).has_value());
    EXPECT_TRUE(QFileInfo::exists(to + QStringLiteral("/FILE_INFO/ABC")));
    // The name "..~x" starts with a dot, so on Unix it is listed only with the Hidden filter.
    QStringList left = QDir(from).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("..~x"), QStringLiteral("A~B~C"), QStringLiteral("plain"),
                                 QStringLiteral("~lead")}));
}

TEST(BatchTask, ExtractionNeedsMoreThanTenBytes) {
    QTemporaryDir dir;
    for (const auto& [content, expected] :
         {std::pair{QByteArray("0123456789"), false}, std::pair{QByteArray("0123456789A"), true}}) {
        // The content size, 10 or 11, names both the archive and the target folder, so the two
        // rounds never share files.
        const QString path = dir.filePath(QStringLiteral("%1.zip").arg(content.size()));
        ZipArchive zip;
        ASSERT_TRUE(zip.createZipFile(path));
        ASSERT_TRUE(zip.addDataToZip(content, QStringLiteral("keys.plist")));
        ASSERT_TRUE(zip.closeZipFile());
        QString error;
        EXPECT_EQ(ImportExportUtil::unzipBackupAtPath(path, QString(), dir.filePath(QString::number(content.size())),
                                                      {}, &error),
                  expected)
            << error.toStdString();
    }
}

} // namespace
