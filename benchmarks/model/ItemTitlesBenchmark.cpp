#include "SafeWithItems.h"

#include "model/items/ItemInterationController.h"


#include <benchmark/benchmark.h>

// The item list of a category of 10,000 items: one controller per item and its decrypted title.
static void BM_TitlesOfCategory(benchmark::State& state) {
    SafeWithItems safe(int(state.range(0)));
    if (!safe.category) {
        state.SkipWithError("the safe could not be opened");
        return;
    }
    for (auto _ : state) {
        qint64 characters = 0;
        for (const ItemICPtr& item : safe.category->itemICInCategory())
            characters += item->title().value_or(QString()).size();
        benchmark::DoNotOptimize(characters);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_TitlesOfCategory)->Arg(10000)->Unit(benchmark::kMillisecond);
