// Searching, logging in to the first list and creating items over a category of template-made items. Each
// benchmark reports, in the same run, the floor it is compared with ("floor_ms", and "x_floor" its ratio).
#include "SafeWithTemplateItems.h"

#include "store/crypto/MasterKeyManagement.h"
#include "store/records/AttributeCipher.h"
#include "store/stores/SearchIndex.h"

#include <QCoreApplication>
#include <QHash>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

const QString kItem = QStringLiteral("ITEM");

// Reads every title and field value of the store file and decrypts those that hold something.
int readAndDecryptEverything(const QString& path) {
    const RawStore raw(path);
    AttributeCipher* cipher = AttributeCipher::current();
    QHash<qint64, QString> devices;
    int decrypted = 0;
    const bool ok = raw.query("SELECT _pk, ENCRYPT_DEVICE, ENC_ITEM_NAME FROM ITEM", {}, [&](sqlite3_stmt* row) {
        const QString device = RawStore::text(row, 1);
        devices.insert(sqlite3_column_int64(row, 0), device);
        decrypted += cipher->decryptText(RawStore::bytes(row, 2), device) ? 1 : 0;
    }) && raw.query("SELECT ITEM, ENC_STRING_CONTENT FROM FIELD_VALUE", {}, [&](sqlite3_stmt* row) {
        const QByteArray bytes = RawStore::bytes(row, 1);
        if (!bytes.isEmpty())
            decrypted += cipher->decryptText(bytes, devices.value(sqlite3_column_int64(row, 0))) ? 1 : 0;
    });
    return ok ? decrypted : -1;
}

void buildIndex() {
    SearchIndex& index = SearchIndex::sharedInstance();
    index.start();
    while (!index.isBuilt())
        QCoreApplication::processEvents();
}

// Keystrokes typed one after the other into the search over a category of `items` items, once the index is
// built; the floor is reading and decrypting everything once.
void searchKeystrokes(benchmark::State& state, const QStringList& keystrokes) {
    SafeWithTemplateItems safe(int(state.range(0)));
    if (!safe.isOpen()) {
        state.SkipWithError("the safe could not be opened");
        return;
    }
    const QList<ManagedObjectPtr> items = safe.category->itemInCategory();
    const QString path = safe.context->recordStore()->path();
    const Floor floor = floorOf([&] { benchmark::DoNotOptimize(readAndDecryptEverything(path)); }, 3);
    buildIndex();
    qsizetype found = 0;
    int k = 0;
    Timed timed;
    timed.start();
    for (auto _ : state)
        found += ContextManagement::itemsMatchingSearchString(keystrokes[k++ % keystrokes.size()], items).size();
    timed.stop();
    benchmark::DoNotOptimize(found);
    state.counters["found"] = double(found) / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    reportFloor(state, floor, timed.wall, timed.cpu);
}

} // namespace

// One keystroke of a search over every item, once the index is built. Every item holds one of the words of
// every keystroke, so each keystroke matches every item: the worst case.
static void BM_SearchKeystroke(benchmark::State& state) {
    searchKeystrokes(state, {QStringLiteral("c"), QStringLiteral("ca"), QStringLiteral("caf"), QStringLiteral("café"),
                             QStringLiteral("café "), QStringLiteral("café m"), QStringLiteral("café mü"),
                             QStringLiteral("café mül")});
}
BENCHMARK(BM_SearchKeystroke)->Arg(10000)->Iterations(40)->Unit(benchmark::kMillisecond);

// The keystrokes of a search for one item by what sets it apart (its number, in its title and values): the first
// keystroke matches many items, the last very few ("found" counts the matches per keystroke).
static void BM_SearchKeystrokeFewMatches(benchmark::State& state) {
    searchKeystrokes(state, {QStringLiteral("4"), QStringLiteral("43"), QStringLiteral("432"), QStringLiteral("4321")});
}
BENCHMARK(BM_SearchKeystrokeFewMatches)->Arg(10000)->Iterations(40)->Unit(benchmark::kMillisecond);

// Building the index from nothing, against reading and decrypting everything once.
static void BM_SearchIndexBuild(benchmark::State& state) {
    SafeWithTemplateItems safe(int(state.range(0)));
    if (!safe.isOpen()) {
        state.SkipWithError("the safe could not be opened");
        return;
    }
    const QString path = safe.context->recordStore()->path();
    const Floor floor = floorOf([&] { benchmark::DoNotOptimize(readAndDecryptEverything(path)); }, 3);
    Timed timed;
    timed.start();
    for (auto _ : state) {
        buildIndex();
        benchmark::DoNotOptimize(SearchIndex::sharedInstance().size());
    }
    timed.stop();
    reportFloor(state, floor, timed.wall, timed.cpu);
}
BENCHMARK(BM_SearchIndexBuild)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

// From launch to the first list: the store opened, the passcode checked, the category's items listed and the
// titles of the first 50 decrypted.
static void BM_LogInToFirstList(benchmark::State& state) {
    SafeWithTemplateItems safe(int(state.range(0)));
    if (!safe.isOpen()) {
        state.SkipWithError("the safe could not be opened");
        return;
    }
    const QString categoryId = safe.category->catID().value_or(QString());
    const QString path = safe.context->recordStore()->path();
    safe.category.reset();
    safe.templates.clear();
    safe.context.reset();
    const Floor floor = floorOf([&] {
        (void)MasterKeyManagement::generateKeyDataWithPassword(SafeWithTemplateItems::kPasscode,
                                                               PasswordClass::mainPassword()->passwordType());
        const RawStore raw(path);
        int rows = 0;
        (void)raw.query("SELECT ENC_ITEM_NAME, ENCRYPT_DEVICE FROM ITEM WHERE CAT_NAME = ? ORDER BY \"ORDER\"",
                        {categoryId}, [&](sqlite3_stmt* row) {
                            if (rows++ < 50)
                                benchmark::DoNotOptimize(AttributeCipher::current()->decryptText(
                                    RawStore::bytes(row, 0), RawStore::text(row, 1)));
                        });
    });
    // The store key, derived from the passcode with the store's salt, is derived on a worker thread while the list is
    // read: its CPU time is not in the benchmark thread's, and is reported beside it.
    const Floor storeKey = floorOf([] {
        const ContextObjectPtr store = ContextObjectFactory::fileContextDefault();
        benchmark::DoNotOptimize(ContextObject::generateContextMasterKeyWithUserPassword(
            SafeWithTemplateItems::kPasscode, store->salt(),
            MasterKeyManagement::iterationsNbForPasswordType(PasswordClass::mainPassword()->passwordType())));
    });
    Timed timed;
    for (auto _ : state) {
        state.PauseTiming();
        (void)AuthenticationManagement::logOut();
        ContextManagement::resetSharedInstance();
        state.ResumeTiming();
        timed.start();
        ContextManagement& registry = ContextManagement::sharedInstance();
        (void)registry.managedObjectContextForType(ContextObjectFactory::fileContextDefault(), true);
        if (!AuthenticationManagement::authenticateWithMainPassword(SafeWithTemplateItems::kPasscode)) {
            state.SkipWithError("log in failed");
            return;
        }
        const CatICPtr category =
            CategoryInteractionController::CategoryInteractionControllerWithCat(registry.catWithID(categoryId));
        const QList<ItemICPtr> list = category ? category->itemICInCategory() : QList<ItemICPtr>();
        qsizetype characters = 0;
        for (const ItemICPtr& item : list.mid(0, 50))
            characters += item->title().value_or(QString()).size();
        benchmark::DoNotOptimize(characters);
        timed.stop();
    }
    reportFloor(state, floor, timed.wall, timed.cpu);
    state.counters["store_key_cpu_ms"] = storeKey.cpu;
    state.counters["x_floor_cpu_with_store_key"] =
        (timed.cpu / double(std::max<benchmark::IterationCount>(state.iterations(), 1)) + storeKey.cpu) / floor.cpu;
}
BENCHMARK(BM_LogInToFirstList)->Arg(10000)->Iterations(10)->Unit(benchmark::kMillisecond);

// A new item made from a template in a large category (its order comes after the highest).
static void BM_NewItemInCategory(benchmark::State& state) {
    SafeWithTemplateItems safe(int(state.range(0)));
    if (!safe.isOpen()) {
        state.SkipWithError("the safe could not be opened");
        return;
    }
    const FetchRequest inCategory{
        kItem, Predicate::equal(QStringLiteral("CAT_NAME"), safe.category->catID().value_or("")), {}};
    const double floor = floorMilliseconds(
        [&] { benchmark::DoNotOptimize(safe.context->maximumForFetchRequest(inCategory, QStringLiteral("ORDER"))); });
    QElapsedTimer clock;
    qint64 timed = 0;
    int n = 0;
    for (auto _ : state) {
        clock.start();
        const ItemICPtr item = ItemInterationController::createNewItemInterationControllerIntoCatIC(
            safe.category, safe.templates[n++ % safe.templates.size()]);
        timed += clock.nsecsElapsed();
        benchmark::DoNotOptimize(item);
        state.PauseTiming();
        safe.context->rollback();
        state.ResumeTiming();
    }
    state.counters["floor_ms"] = floor;
    state.counters["x_floor"] = double(timed) / 1e6 / double(state.iterations()) / floor;
}
BENCHMARK(BM_NewItemInCategory)->Arg(10000)->Iterations(200)->Unit(benchmark::kMillisecond);

// N items created (from templates, with their field values) before one save: the time per item should not grow
// with N.
static void BM_ItemsBeforeOneSave(benchmark::State& state) {
    SafeWithTemplateItems safe(0);
    if (!safe.isOpen()) {
        state.SkipWithError("the safe could not be opened");
        return;
    }
    const int count = int(state.range(0));
    QElapsedTimer clock;
    qint64 timed = 0;
    for (auto _ : state) {
        clock.start();
        for (int i = 0; i < count; ++i)
            benchmark::DoNotOptimize(safe.makeItem(i));
        timed += clock.nsecsElapsed();
        state.PauseTiming();
        safe.context->rollback();
        state.ResumeTiming();
    }
    state.counters["ms_per_item"] = double(timed) / 1e6 / double(state.iterations()) / count;
}
BENCHMARK(BM_ItemsBeforeOneSave)
    ->Arg(100)
    ->Arg(250)
    ->Arg(400)
    ->Arg(1000)
    ->Arg(1600)
    ->Arg(4000)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
