#include "sync/SyncDevice.h"
#include "sync/dropbox/CoordinationManager.h"

#include "platform/Paths.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

namespace {

int countFiles(const QString& root) {
    int count = 0;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

QByteArray randomBytes(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

} // namespace

// Items (an information file of 1 KiB and an icon of 4 KiB each) saved on device A reach device B through one cloud
// folder: A uploads them, B finds them and downloads them. The same run copies A's tree with `cp -r`
// followed by `sync` as the floor ("ratio" is the synchronisation's time over the floor's).
static void BM_ItemsReachAnotherDevice(benchmark::State& state) {
    const int items = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // The devices and the home are gone before the clock runs again: removing them is no part of the transfer.
        {
            QTemporaryDir home;
            Paths::setHome(home.path());
            UserDefaults::resetSharedInstance();
            const QString cloud = home.filePath(QStringLiteral("Cloud"));
            QDir().mkpath(cloud);
            SyncDevice a(home.path(), QStringLiteral("A"));
            SyncDevice b(home.path(), QStringLiteral("B"));
            if (!a.link(cloud) || !a.reconcile(true) || !b.link(cloud) || !b.reconcile(true)) {
                state.SkipWithError("the devices could not be linked");
                break;
            }
            const QString category =
                QStringLiteral("/RootUserDocument/c_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            // An information file must read as a property list to be taken in.
            const QByteArray info =
                QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                           "<key>data</key><data>") +
                randomBytes(720).toBase64() + "</data></dict></plist>\n";
            const QByteArray icon = randomBytes(4096);
            // The store saves its items before the clock starts: what is measured is their way to device B, from the
            // hand-over of each saved file on, as the floor measures a copy of files already saved.
            QStringList files;
            for (int i = 0; i < items; ++i) {
                const QString item =
                    category + QStringLiteral("/i_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
                files << item + QStringLiteral("/item-info.plist") << item + QStringLiteral("/icon");
                if (!a.writeFileQuietly(files.at(files.size() - 2), info) || !a.writeFileQuietly(files.last(), icon))
                    state.SkipWithError("a file could not be written");
            }
            state.ResumeTiming();
            QElapsedTimer transfer;
            transfer.start();

            for (const QString& file : std::as_const(files))
                a.handOver(file, CoordinationManager::Create);
            if (!SyncDevice::syncUntilIdle({&a, &b}, 100))
                state.SkipWithError("the devices did not settle");

            const double transferSeconds = transfer.nsecsElapsed() / 1e9;
            state.PauseTiming();
            const int moved = countFiles(b.storeFile(QStringLiteral("/RootUserDocument")));
            QElapsedTimer copy;
            copy.start();
            QProcess::execute(QStringLiteral("cp"),
                              {QStringLiteral("-r"), a.storeFile(QStringLiteral("/RootUserDocument")),
                               home.filePath(QStringLiteral("copy"))});
            QProcess::execute(QStringLiteral("sync"), {});
            const double copySeconds = copy.nsecsElapsed() / 1e9;
            state.counters["files_on_B"] = moved;
            state.counters["cp_r_sync_seconds"] = copySeconds;
            state.counters["ratio"] = transferSeconds / copySeconds;
        }
        UserDefaults::resetSharedInstance();
        Paths::setHome(QString());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ItemsReachAnotherDevice)->Arg(1000)->Arg(5000)->Unit(benchmark::kSecond)->Iterations(1);
