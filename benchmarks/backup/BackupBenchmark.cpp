// Backing up and restoring a safe of 2,000 items with pictures, beside the raw cost of zipping and AES-encrypting
// the same bytes in the same run.
#include "../model/SafeWithItems.h"
#include "backup/ImportExportUtil.h"
#include "store/crypto/Crypto.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/files/FileInformation.h"
#include "store/files/FileStructure.h"
#include "store/resources/BuiltInSettings.h"
#include "store/stores/ContextObjectFactory.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

namespace {

// Four benchmarks share one safe, which `safe()` builds on first use, and report throughput
// against the same figure, the size of its encrypted tree, so their rates can be compared
// directly. They also hand files to each other: BM_BackupWrite leaves its archive's path in
// `lastBackup` for BM_BackupRestore, and BM_RawZipAndAes leaves raw.zip in the safe's folder for
// BM_RawUnzipAndAes. Each writer must therefore run before its reader. The backup calls report
// through a completion, which `waitFor` turns into a blocking call that can be timed.
constexpr int kItems = 2000;
// Items are dealt out in turn by `i % kCategories`, so each category gets 2000 / 20 = 100 of them.
constexpr int kCategories = 20;
const QString kPassword = QStringLiteral("bench backup password");

// A JPEG of a few tens of kilobytes, different per item.
QByteArray picture(int seed) {
    QImage image(320, 200, QImage::Format_RGB32);
    // The seed depends only on the item's index, so every run starts the same random sequence for
    // the same item.
    QRandomGenerator random(quint32(seed + 1));
    image.fill(QColor::fromRgb(random.generate()));
    QPainter painter(&image);
    for (int i = 0; i < 60; ++i)
        painter.fillRect(int(random.bounded(320)), int(random.bounded(200)), 40, 30,
                         QColor::fromRgb(random.generate()));
    // Painting has to end before the image is encoded, as the painter would otherwise still be
    // active on it.
    painter.end();
    return FileStructure::fileRepresentationOfImage(image, FileStructure::CompressionJPEGHigh);
}

// An open safe whose local store's tree holds 2,000 items in 20 categories, each with an encrypted information
// file, icon and picture document.
struct SafeWithPictures {
    // Declared first, so it is constructed before `local` asks the factory for its context and
    // destroyed after it. Its `dir` also holds the benchmarks' own archives.
    SafeWithItems open{0};
    ContextObjectPtr local = ContextObjectFactory::fileContextDefault();
    QString tree;
    // Size of the finished tree as it lies on disk, encrypted; the numerator of every throughput
    // figure.
    qint64 bytes = 0;
    SafeWithPictures() {
        const QString device = CryptoHelper::getDeviceID();
        // Without a data key nothing can be encrypted: the constructor returns with `tree` empty
        // and `bytes` 0.
        const auto key = DataKeyFactory::sharedInstance().getDataKeyForDevice(device);
        if (!key)
            return;
        (void)local->writeKeyFileWithDataKey(*key, device, QStringLiteral("Mac"), QStringLiteral("Mac"),
                                             QStringLiteral("Mac"));
        tree = local->contextRootDirectoryPath();
        QStringList categories;
        for (int c = 0; c < kCategories; ++c) {
            const QString id = CryptoHelper::getUUID();
            categories << id;
            QDir().mkpath(QStringLiteral("%1/c_%2").arg(tree, id));
            (void)FileStructure::writeDictToFile(QStringLiteral("%1/c_%2/category-info.plist").arg(tree, id),
                                                 {{QStringLiteral("class"), QStringLiteral("CATEGORY")},
                                                  {QStringLiteral("categoryId"), id},
                                                  {QStringLiteral("NAME"), QStringLiteral("Category %1").arg(c)},
                                                  {QStringLiteral("ORDER"), double(c)}});
        }
        for (int i = 0; i < kItems; ++i) {
            const QString id = CryptoHelper::getUUID();
            // The layout is c_<category>/i_<item> below the tree; item 45, for example, lands in
            // the category at index 45 % 20 = 5.
            const QString item = QStringLiteral("%1/c_%2/i_%3").arg(tree, categories[i % kCategories], id);
            QDir().mkpath(item);
            (void)FileStructure::writeDictToFile(
                item + QStringLiteral("/item-info.plist"),
                {{QStringLiteral("class"), QStringLiteral("ITEM")},
                 {QStringLiteral("ITEM_ID"), id},
                 {QStringLiteral("ENCRYPT_DEVICE"), device},
                 {QStringLiteral("ENC_ITEM_NAME"), Crypto::encryptedCopy(QByteArray("Item name"), key->view())}});
            // One JPEG serves for both files: the whole of it as the picture document, its first
            // 4096 bytes as the icon. The cut icon counts as bytes to store, not as a complete
            // image.
            const QByteArray jpeg = picture(i);
            (void)FileStructure::writeData(item + QStringLiteral("/file"), Crypto::encryptedCopy(jpeg, key->view()),
                                           false);
            (void)FileStructure::writeData(item + QStringLiteral("/icon"),
                                           Crypto::encryptedCopy(jpeg.left(4096), key->view()), false);
        }
        // Measured last, when all categories and items have been written.
        bytes = FileInformation::sizeInBytes(tree);
    }
};

// Each benchmark calls this ahead of its timed loop, so the costly build of the safe is in no
// figure.
SafeWithPictures& safe() {
    static SafeWithPictures instance;
    return instance;
}

// Runs `start` and keeps this thread's event loop going until the completion has delivered a
// result. The completion writes to a local by reference, which holds because the function can't
// return earlier; `start` must therefore lead to a call of it. A completion called within `start`
// itself skips the loop.
ImportExportResult waitFor(const std::function<void(const ImportExportUtil::Completion&)>& start) {
    std::optional<ImportExportResult> result;
    start([&result](const ImportExportResult& r) { result = r; });
    while (!result) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is pending, so the pause keeps the wait from
        // spinning on a core; it can add about a millisecond to a round.
        QThread::msleep(1);
    }
    return *result;
}

// Empty until BM_BackupWrite has run, so BM_BackupRestore selected alone by a filter skips itself
// with an error.
QString lastBackup;

void BM_BackupWrite(benchmark::State& state) {
    SafeWithPictures& s = safe();
    for (auto _ : state) {
        const ImportExportResult result = waitFor([&](const ImportExportUtil::Completion& done) {
            ImportExportUtil::createCrossPlateformBackupOfStores(
                {{s.tree, s.local->dataKeyDirectory()}},
                ImportExportUtil::backupFileName(QDateTime::currentDateTime(), kItems), kPassword, nullptr, nullptr,
                done);
        });
        if (!result.success)
            state.SkipWithError(result.error.toUtf8().constData());
        lastBackup = result.path;
    }
    state.SetBytesProcessed(state.iterations() * s.bytes);
}

void BM_BackupRestore(benchmark::State& state) {
    SafeWithPictures& s = safe();
    if (lastBackup.isEmpty()) {
        state.SkipWithError("no backup was written");
        return;
    }
    // Restore from a copy: the next backup empties the folder the backup lies in.
    const QString copy = s.open.dir.filePath(QStringLiteral("copy.qvbx"));
    // QFile::copy doesn't overwrite an existing file, so an earlier copy has to go first.
    QFile::remove(copy);
    QFile::copy(lastBackup, copy);
    for (auto _ : state) {
        const ImportExportResult result = waitFor([&](const ImportExportUtil::Completion& done) {
            ImportExportUtil::restoreCrossPlateformBackupFromPath(copy, false,
                                                                  ContextObjectFactory::fileContextImportBackup(),
                                                                  kPassword, s.local, nullptr, nullptr, done);
        });
        if (!result.success)
            state.SkipWithError(result.error.toUtf8().constData());
    }
    state.SetBytesProcessed(state.iterations() * s.bytes);
    // The records rebuilt from the restored tree.
    state.counters["items"] =
        double(ContextManagement::sharedInstance().itemCountInContext(ContextObjectFactory::fileContextImportBackup()));
}

// The same bytes zipped under the archive password, each file AES-encrypted first.
void BM_RawZipAndAes(benchmark::State& state) {
    SafeWithPictures& s = safe();
    const QByteArray key(32, 'k');
    const QString path = s.open.dir.filePath(QStringLiteral("raw.zip"));
    for (auto _ : state) {
        QFile::remove(path);
        ZipArchive zip;
        bool ok = zip.createZipFile(path, BuiltInSettings::archivePassword());
        QDirIterator it(s.tree, QDir::Files, QDirIterator::Subdirectories);
        while (ok && it.hasNext()) {
            const QString file = it.next();
            QFile in(file);
            ok = in.open(QIODevice::ReadOnly);
            QByteArray data = in.readAll();
            // The data is encrypted in place and added only if that succeeded; the first failure
            // ends the walk. Names are stored relative to the tree, so extraction rebuilds the
            // same folders.
            ok = ok && Crypto::encryptWithBinaryKey(data, key) &&
                 zip.addDataToZip(data, QDir(s.tree).relativeFilePath(file));
        }
        if (!ok || !zip.closeZipFile())
            state.SkipWithError("raw zip failed");
    }
    state.SetBytesProcessed(state.iterations() * s.bytes);
}

// The raw zip extracted and each file AES-decrypted.
void BM_RawUnzipAndAes(benchmark::State& state) {
    SafeWithPictures& s = safe();
    // Must equal the key in BM_RawZipAndAes, whose archive is read here.
    const QByteArray key(32, 'k');
    const QString path = s.open.dir.filePath(QStringLiteral("raw.zip"));
    const QString out = s.open.dir.filePath(QStringLiteral("raw-out"));
    for (auto _ : state) {
        // Clears the previous round's files, so the walk below meets only what this round
        // extracted.
        QDir(out).removeRecursively();
        ZipArchive zip;
        bool ok = zip.unzipOpenFile(path, BuiltInSettings::archivePassword()) && zip.unzipFileTo(out, true);
        QDirIterator it(out, QDir::Files, QDirIterator::Subdirectories);
        while (ok && it.hasNext()) {
            QFile in(it.next());
            ok = in.open(QIODevice::ReadOnly);
            QByteArray data = in.readAll();
            // The decrypted bytes are dropped, so the figure covers extraction, reading back and
            // decryption, but no second write.
            ok = ok && Crypto::decryptWithBinaryKey(data, key);
        }
        if (!ok)
            state.SkipWithError("raw unzip failed");
    }
    state.SetBytesProcessed(state.iterations() * s.bytes);
}

// Benchmarks run in the order of registration by default, which puts each writer ahead of its
// reader; keep it when adding or moving one. Real time is used because `waitFor` sleeps, and CPU
// time would leave that waiting out.
BENCHMARK(BM_BackupWrite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RawZipAndAes)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_BackupRestore)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_RawUnzipAndAes)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
