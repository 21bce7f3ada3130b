#include "SafeWithTemplateItems.h"

#include "model/items/ItemInterationController.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"

#include <benchmark/benchmark.h>

// One controller made for every fetched record of a category, then all dropped: what the item list pays when it
// opens a category. The counters split the CPU time of the two halves (milliseconds per round).
static void BM_MakeAndDropItemControllers(benchmark::State& state) {
    SafeWithTemplateItems safe(int(state.range(0)));
    if (!safe.isOpen()) {
        state.SkipWithError("the safe could not be opened");
        return;
    }
    const QList<ManagedObjectPtr> records = safe.category->itemInCategory();
    if (records.size() != state.range(0)) {
        state.SkipWithError("the category does not hold every item");
        return;
    }
    double makeMs = 0.0;
    double dropMs = 0.0;
    for (auto _ : state) {
        QList<ItemICPtr> controllers;
        controllers.reserve(records.size());
        const double start = threadCpuMilliseconds();
        for (const ManagedObjectPtr& record : records)
            controllers.append(ItemInterationController::ItemInterationControllerWithItem(record));
        const double made = threadCpuMilliseconds();
        benchmark::DoNotOptimize(controllers.data());
        controllers.clear();
        dropMs += threadCpuMilliseconds() - made;
        makeMs += made - start;
    }
    state.counters["make_cpu_ms"] = benchmark::Counter(makeMs, benchmark::Counter::kAvgIterations);
    state.counters["drop_cpu_ms"] = benchmark::Counter(dropMs, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MakeAndDropItemControllers)->Arg(10000)->Unit(benchmark::kMillisecond);

// A change of one item announced while a controller of every item of the category is alive: the price each
// notification pays for the live controllers.
static void BM_NotifyLiveItemControllers(benchmark::State& state) {
    SafeWithTemplateItems safe(int(state.range(0)));
    if (!safe.isOpen()) {
        state.SkipWithError("the safe could not be opened");
        return;
    }
    const QList<ItemICPtr> controllers = safe.category->itemICInCategory();
    if (controllers.isEmpty()) {
        state.SkipWithError("the category is empty");
        return;
    }
    const QVariantMap userInfo{{QStringLiteral("itemID"), controllers.last()->itemID()}};
    qint64 changes = 0;
    QObject::connect(controllers.last().get(), &ItemInterationController::valueChanged, [&changes] { ++changes; });
    for (auto _ : state)
        NotificationCenter::defaultCenter().post(Notifications::triggerKVOOnItem, {}, userInfo);
    if (changes == 0)
        state.SkipWithError("the item's controller was not told");
}
BENCHMARK(BM_NotifyLiveItemControllers)->Arg(10000)->Unit(benchmark::kMillisecond);
