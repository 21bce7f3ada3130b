// Select-all and delete of a whole long category in the item list, each beside its floor: what the selection model
// and the store cost without the list's own work around them.

#include "../model/SafeWithItems.h"

#include "browser/list/ItemListModel.h"
#include "browser/list/MainContentViewController.h"
#include "model/categories/CategoryInteractionController.h"
#include "model/items/ItemInterationController.h"
#include "shell/logic/ModalPresenter.h"
#include "shell/logic/WindowManager.h"

#include <QItemSelectionModel>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

// Answers every question with its first button (OK), as a user who confirms.
class ConfirmingPresenter : public ModalPresenter {
public:
    void showAlert(const AlertSpec& alert, QObject*) override { pending = alert.id; }
    quint64 pending = 0;
};

// The whole list selected at once, from the selection model to the list's handlers (the detail choice, the
// announcement of the selection).
void BM_SelectAll(benchmark::State& state) {
    SafeWithItems safe(int(state.range(0)));
    if (!safe.category) {
        state.SkipWithError("the safe could not be made");
        return;
    }
    MainContentViewController list;
    list.setCategory(safe.category);
    for (auto _ : state) {
        state.PauseTiming();
        list.deselectAll();
        state.ResumeTiming();
        list.selectAll();
        benchmark::DoNotOptimize(list.selectedItems().size());
    }
    state.counters["rows"] = double(list.model()->rowCount());
}

// The floor: the same whole-list selection on the same model, with nobody listening.
void BM_SelectAllFloor(benchmark::State& state) {
    SafeWithItems safe(int(state.range(0)));
    if (!safe.category) {
        state.SkipWithError("the safe could not be made");
        return;
    }
    ItemListModel model;
    model.setCategory(safe.category);
    QItemSelectionModel selection(&model);
    const QItemSelection all(model.index(0, 0), model.index(model.rowCount() - 1, ItemListModel::ColumnCount - 1));
    for (auto _ : state) {
        state.PauseTiming();
        selection.clearSelection();
        state.ResumeTiming();
        selection.select(all, QItemSelectionModel::ClearAndSelect);
        benchmark::DoNotOptimize(selection.selectedIndexes().size());
    }
    state.counters["rows"] = double(model.rowCount());
}

// One round per iteration on a fresh safe of `state.range(0)` items (made and dropped outside the timing); `remove`
// deletes every item and answers whether none is left.
void deleteRounds(benchmark::State& state, const std::function<bool(SafeWithItems& safe)>& remove) {
    for (auto _ : state) {
        state.PauseTiming();
        auto safe = std::make_unique<SafeWithItems>(int(state.range(0)));
        if (!safe->category) {
            state.SkipWithError("the safe could not be made");
            return;
        }
        state.ResumeTiming();
        const bool emptied = remove(*safe);
        state.PauseTiming();
        if (!emptied)
            state.SkipWithError("items were left");
        safe.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(state.range(0));
}

// Every item of the category deleted from the list after a select-all, confirmed: the rows leave the list and
// each item is removed from the store. (The list and the window manager are made inside the timing: a small,
// fixed part.)
void BM_SelectAllAndDelete(benchmark::State& state) {
    deleteRounds(state, [](SafeWithItems& safe) {
        WindowManager::setSharedInstance(std::make_unique<WindowManager>());
        auto presenter = std::make_shared<ConfirmingPresenter>();
        WindowManager::sharedInstance().setPresenter(presenter);
        MainContentViewController list;
        list.setCategory(safe.category);
        list.selectAll();
        list.deleteSelectedItems();
        WindowManager::sharedInstance().alertDidEnd(presenter->pending, WindowManager::kFirstButtonReturn);
        const bool emptied = list.model()->rowCount() == 0;
        WindowManager::setSharedInstance(nullptr);
        return emptied;
    });
}

// The floor: the same items deleted through the store alone, one after the other, without the list.
void BM_DeleteFloor(benchmark::State& state) {
    deleteRounds(state, [](SafeWithItems& safe) {
        ItemListModel model;
        model.setCategory(safe.category);
        bool all = true;
        for (int row = 0; row < model.rowCount(); ++row) {
            const ItemICPtr item = model.itemAt(row);
            all = item->deleteItem() && item->commitChangesWithChangeNotification(false) && all;
        }
        return all;
    });
}

} // namespace

BENCHMARK(BM_SelectAll)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectAllFloor)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectAllAndDelete)->Arg(1000)->Arg(10000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteFloor)->Arg(1000)->Arg(10000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);
