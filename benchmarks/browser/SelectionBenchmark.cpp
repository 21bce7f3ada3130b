// Select-all and delete of a whole long category in the item list, each beside its floor: what the selection model
// and the store cost without the list's own work around them.

#include "browser/list/ItemListModel.h"
#include "browser/list/MainContentViewController.h"
#include "model/categories/CategoryInteractionController.h"
#include "model/items/ItemInterationController.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "shell/logic/ModalPresenter.h"
#include "shell/logic/WindowManager.h"
#include "store/crypto/CryptoHelper.h"
#include "store/passcodes/AuthenticationManagement.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/records/ManagedObjectContext.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"

#include <QItemSelectionModel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QString kPasscode = QStringLiteral("bench passcode");

// An open safe with one category of `count` items.
struct OpenSafeWithOneCategory {
    QTemporaryDir dir;
    CatICPtr category;
    bool ready = false;

    explicit OpenSafeWithOneCategory(int count) {
        Paths::setHome(dir.path());
        UserDefaults::resetSharedInstance();
        const auto context = ContextManagement::sharedInstance().managedObjectContextForType(
            ContextObjectFactory::fileContextDefault(), true);
        if (!context ||
            !PasswordClass::mainPassword()->setPasswordForTheFirstTime(kPasscode, PasswordClass::LongPassword, {}, {},
                                                                       {}, {}) ||
            !AuthenticationManagement::authenticateWithMainPassword(kPasscode))
            return;
        category = CategoryInteractionController::CatICNewinMoc(context, 1.0);
        const QString device = CryptoHelper::getDeviceID();
        for (int i = 0; i < count; ++i) {
            const ManagedObjectPtr item = context->insertNewObject(QStringLiteral("ITEM"));
            item->setValue(QStringLiteral("ITEM_ID"), CryptoHelper::getUUID());
            item->setValue(QStringLiteral("CAT_NAME"), *category->catID());
            item->setValue(QStringLiteral("ENCRYPT_DEVICE"), device);
            item->setValue(QStringLiteral("ORDER"), double(i));
            item->setValue(QStringLiteral("STATUS"), 1);
            (void)item->setEncryptedText(QStringLiteral("ENC_ITEM_NAME"), QStringLiteral("Item number %1").arg(i));
        }
        ready = context->save() != ManagedObjectContext::SaveResult::Failed;
    }
    ~OpenSafeWithOneCategory() {
        category.reset();
        (void)AuthenticationManagement::logOut();
        ContextManagement::resetSharedInstance();
        UserDefaults::resetSharedInstance();
        Paths::setHome(QString());
    }
    OpenSafeWithOneCategory(const OpenSafeWithOneCategory&) = delete;
    OpenSafeWithOneCategory& operator=(const OpenSafeWithOneCategory&) = delete;
};

// Answers every question with its first button (OK), as a user who confirms.
class ConfirmingPresenter : public ModalPresenter {
public:
    void showAlert(const AlertSpec& alert, QObject*) override { pending = alert.id; }
    quint64 pending = 0;
};

// The whole list selected at once, from the selection model to the list's handlers (the detail choice, the
// announcement of the selection).
void BM_SelectAll(benchmark::State& state) {
    OpenSafeWithOneCategory safe(int(state.range(0)));
    if (!safe.ready) {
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
    OpenSafeWithOneCategory safe(int(state.range(0)));
    if (!safe.ready) {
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

// Every item of the category deleted from the list after a select-all, confirmed: the rows leave the list and
// each item is removed from the store.
void BM_SelectAllAndDelete(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto safe = std::make_unique<OpenSafeWithOneCategory>(int(state.range(0)));
        if (!safe->ready) {
            state.SkipWithError("the safe could not be made");
            return;
        }
        WindowManager::setSharedInstance(std::make_unique<WindowManager>());
        auto presenter = std::make_shared<ConfirmingPresenter>();
        WindowManager::sharedInstance().setPresenter(presenter);
        auto list = std::make_unique<MainContentViewController>();
        list->setCategory(safe->category);
        state.ResumeTiming();
        list->selectAll();
        list->deleteSelectedItems();
        WindowManager::sharedInstance().alertDidEnd(presenter->pending, WindowManager::kFirstButtonReturn);
        benchmark::DoNotOptimize(list->model()->rowCount());
        state.PauseTiming();
        if (list->model()->rowCount() != 0)
            state.SkipWithError("items were left");
        list.reset();
        WindowManager::setSharedInstance(nullptr);
        safe.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(state.range(0));
}

// The floor: the same items deleted through the store alone, one after the other, without the list.
void BM_DeleteFloor(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto safe = std::make_unique<OpenSafeWithOneCategory>(int(state.range(0)));
        if (!safe->ready) {
            state.SkipWithError("the safe could not be made");
            return;
        }
        ItemListModel model;
        model.setCategory(safe->category);
        QList<ItemICPtr> items;
        for (int row = 0; row < model.rowCount(); ++row)
            items.append(model.itemAt(row));
        state.ResumeTiming();
        for (const ItemICPtr& item : items) {
            if (item->deleteItem())
                benchmark::DoNotOptimize(item->commitChangesWithChangeNotification(false));
        }
        state.PauseTiming();
        items.clear();
        safe.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(state.range(0));
}

} // namespace

BENCHMARK(BM_SelectAll)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectAllFloor)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectAllAndDelete)->Arg(1000)->Arg(10000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteFloor)->Arg(1000)->Arg(10000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);
