#include "SafeWithItems.h"

#include "model/items/ItemInterationController.h"

#include <benchmark/benchmark.h>

// One edit of one item committed: its information file written, handed over and the database saved.
static void BM_CommitOneItem(benchmark::State& state) {
    SafeWithItems safe(int(state.range(0)));
    if (!safe.category || !safe.lastItem) {
        state.SkipWithError("the safe could not be opened");
        return;
    }
    const ItemICPtr item = ItemInterationController::ItemInterationControllerWithItem(safe.lastItem);
    int round = 0;
    for (auto _ : state) {
        item->setOrder(double(++round));
        if (!item->commitChangesWithChangeNotification(true)) {
            state.SkipWithError("the commit failed");
            return;
        }
    }
}
BENCHMARK(BM_CommitOneItem)->Arg(10000)->Unit(benchmark::kMillisecond);
