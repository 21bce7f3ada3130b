/*
 * Measures opening a store from disk and counting its items. StoreHome fills a store in a
 * temporary home once, and the benchmark drops the shared registry before each pass so that the
 * store is opened anew.
 */
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"
#include "store/records/ManagedObjectContext.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A home whose local store holds `items` items.
struct StoreHome {
    QTemporaryDir dir;
    // The home is set before the singletons are reset, so those made afterwards start with the
    // temporary home in place.
    explicit StoreHome(int items) {
        Paths::setHome(dir.path());
        UserDefaults::resetSharedInstance();
        ContextManagement::resetSharedInstance();
        ContextObjectFactory::resetSharedInstance();
        ContextManagement& registry = ContextManagement::sharedInstance();
        const auto context = registry.managedObjectContextForType(ContextObjectFactory::fileContextDefault(), true);
        for (int i = 0; i < items; ++i) {
            auto item = context->insertNewObject(QStringLiteral("ITEM"));
            item->setValue(QStringLiteral("ITEM_ID"), QStringLiteral("ITEM-%1").arg(i));
        }
        (void)context->save();
        // Drops the registry that filled the store, so the first pass does not start with it.
        ContextManagement::resetSharedInstance();
    }
    ~StoreHome() {
        // The body runs before the dir member is destroyed, so the registry is gone before its
        // files are deleted.
        ContextManagement::resetSharedInstance();
        UserDefaults::resetSharedInstance();
        Paths::setHome(QString());
    }
};

void BM_OpenStoreAndCountItems(benchmark::State& state) {
    StoreHome home(int(state.range(0)));
    for (auto _ : state) {
        // This reset is inside the timing, so letting go of the previous pass's registry is
        // counted too.
        ContextManagement::resetSharedInstance();
        ContextManagement& registry = ContextManagement::sharedInstance();
        const auto store = ContextObjectFactory::fileContextDefault();
        (void)registry.managedObjectContextForType(store, true);
        const qint64 count = registry.fileContextWithName(store->name())->itemCount();
        // The argument is both the number of items inserted and the count expected, so a failed
        // save in StoreHome shows up here.
        if (count != state.range(0))
            state.SkipWithError("wrong item count");
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_OpenStoreAndCountItems)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

// The binary's main (with its application object) is in KeysBenchmark.cpp.
