/*
 * Times how long a reader takes to fill an empty database from a tree of category and item folders
 * on disk. TreeHome writes that tree once into a temporary home and makes it the process-wide
 * home, and the benchmark then reads it again in each iteration. Context, factory and settings are
 * shared instances, so they are reset around the runs, and only the creation of the reader and its
 * update call are on the clock.
 */
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "store/stores/ContextFileObject.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"
#include "store/crypto/CryptoHelper.h"
#include "store/records/FetchRequest.h"
#include "store/files/FileStructure.h"
#include "store/records/ManagedObjectContext.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A home with a tree of `items` items in 20 categories, each item with a few field values.
struct TreeHome {
    // Members are destroyed after the destructor's body, so the directory is still there while the
    // shared instances are reset.
    QTemporaryDir dir;
    QString root;
    explicit TreeHome(int items) {
        // The home is switched before the settings are reset, so settings read from here on are
        // created with the temporary home in force.
        Paths::setHome(dir.path());
        UserDefaults::resetSharedInstance();
        root = dir.filePath(QStringLiteral("tree/RootUserDocument"));
        QStringList categories;
        for (int c = 0; c < 20; ++c) {
            const QString id = CryptoHelper::getUUID();
            categories << id;
            const QString path = root + QStringLiteral("/c_") + id;
            QDir().mkpath(path);
            (void)FileStructure::writeDictToFile(path + QStringLiteral("/category-info.plist"),
                                                 {{QStringLiteral("class"), QStringLiteral("CATEGORY")},
                                                  {QStringLiteral("categoryId"), id},
                                                  {QStringLiteral("NAME"), QStringLiteral("Category %1").arg(c)},
                                                  {QStringLiteral("ORDER"), double(c)}});
        }
        // Items are dealt out in turn: items 0, 20 and 40 go to the first category, and 2000 items
        // give each category 100.
        for (int i = 0; i < items; ++i) {
            const QString id = CryptoHelper::getUUID();
            const QString path = root + QStringLiteral("/c_") + categories.at(i % 20) + QStringLiteral("/i_") + id;
            QDir().mkpath(path);
            QVariantList values;
            for (const char* field : {"login", "password", "url"})
                values << QVariantMap{{QStringLiteral("class"), QStringLiteral("FIELD_VALUE")},
                                      {QStringLiteral("FIELD_NAME"), QLatin1String(field)},
                                      {QStringLiteral("ENC_STRING_CONTENT"), QByteArray(48, 'x')}};
            (void)FileStructure::writeDictToFile(path + QStringLiteral("/item-info.plist"),
                                                 {{QStringLiteral("class"), QStringLiteral("ITEM")},
                                                  {QStringLiteral("ITEM_ID"), id},
                                                  {QStringLiteral("ENC_ITEM_NAME"), QByteArray(32, 'n')},
                                                  {QStringLiteral("FIELD_VALUES"), values}});
        }
    }
    ~TreeHome() {
        // The shared instances are dropped while the home still points to the temporary directory;
        // only then is the home set back.
        ContextManagement::resetSharedInstance();
        ContextObjectFactory::resetSharedInstance();
        UserDefaults::resetSharedInstance();
        Paths::setHome(QString());
    }
};

// Rebuilds an empty database from the whole tree, as the restore of a backup does.
void BM_RebuildDatabaseFromTree(benchmark::State& state) {
    TreeHome home(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        // Contexts left from the previous iteration are dropped before the database file is
        // removed, so the new context is requested only after that.
        ContextManagement::resetSharedInstance();
        ContextObjectFactory::resetSharedInstance();
        const auto store = ContextObjectFactory::fileContextTest();
        QFile::remove(store->dataBasePath());
        const auto context = ContextManagement::sharedInstance().managedObjectContextForType(store, true);
        state.ResumeTiming();
        const auto reader = ContextFileObject::fileObjectAtURL(home.root, context, store);
        reader->updateOrCreateInDBWithNotification(false);
        state.PauseTiming();
        // Checked off the clock. A failed count reads as 0 and so is reported as a wrong count
        // too; the 20 categories are not part of the number.
        const auto count = context->countForFetchRequest(FetchRequest{QStringLiteral("ITEM"), {}, {}, 0, 0});
        if (count.value_or(0) != state.range(0))
            state.SkipWithError("wrong item count");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RebuildDatabaseFromTree)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
