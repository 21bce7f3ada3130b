// Searching, logging in to the first list and creating items over a category of template-made items. Each
// benchmark reports, in the same run, the floor it is compared with ("floor_ms", and "x_floor" its ratio).
#include "SafeWithTemplateItems.h"

#include "store/crypto/MasterKeyManagement.h"
#include "store/records/AttributeCipher.h"
#include "store/records/RecordStore.h"
#include "store/stores/SearchIndex.h"

#include <QCoreApplication>
#include <QHash>

#include <benchmark/benchmark.h>

namespace {

const QString kItem = QStringLiteral("ITEM");

// Reads every title and field value of the store file through a store of its own and decrypts them.
int readAndDecryptEverything(const QString& path) {
    auto store = std::make_shared<RecordStore>(ManagedObjectModel::userModel());
    if (!store->open(path))
        return -1;
    const auto context = ManagedObjectContext::create(store);
    const auto items = context->executeFetchRequest(FetchRequest{kItem, Predicate(), {}});
    const auto values = context->executeFetchRequest(FetchRequest{QStringLiteral("FIELD_VALUE"), Predicate(), {}});
    if (!items || !values)
        return -1;
    AttributeCipher* cipher = AttributeCipher::current();
    QHash<qint64, QString> devices;
    int decrypted = 0;
    for (const ManagedObjectPtr& item : *items) {
        const QString device = item->stringValue(QStringLiteral("ENCRYPT_DEVICE"));
        devices.insert(item->primaryKey(), device);
        decrypted += cipher->decryptText(item->bytesValue(QStringLiteral("ENC_ITEM_NAME")), device) ? 1 : 0;
    }
    const int itemColumn = ManagedObjectModel::userModel().entity(QStringLiteral("FIELD_VALUE"))->columnIndex(kItem);
    for (const ManagedObjectPtr& value : *values) {
        const QByteArray bytes = value->bytesValue(QStringLiteral("ENC_STRING_CONTENT"));
        if (!bytes.isEmpty())
            decrypted += cipher->decryptText(bytes, devices.value(value->columnValue(itemColumn).toLongLong())) ? 1 : 0;
    }
    return decrypted;
}

void buildIndex() {
    SearchIndex& index = SearchIndex::sharedInstance();
    index.start();
    while (!index.isBuilt())
        QCoreApplication::processEvents();
}

} // namespace

// One keystroke of a search over every item, once the index is built.
static void BM_SearchKeystroke(benchmark::State& state) {
    SafeWithTemplateItems safe(int(state.range(0)));
    if (!safe.isOpen()) {
        state.SkipWithError("the safe could not be opened");
        return;
    }
    const QList<ManagedObjectPtr> items = safe.category->itemInCategory();
    const QString path = safe.context->recordStore()->path();
    const double floor = floorMilliseconds([&] { benchmark::DoNotOptimize(readAndDecryptEverything(path)); }, 3);
    buildIndex();
    const QStringList keystrokes{QStringLiteral("c"),       QStringLiteral("ca"),      QStringLiteral("caf"),
                                 QStringLiteral("café"),    QStringLiteral("café "),   QStringLiteral("café m"),
                                 QStringLiteral("café mü"), QStringLiteral("café mül")};
    qsizetype found = 0;
    int k = 0;
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state)
        found += ContextManagement::itemsMatchingSearchString(keystrokes[k++ % keystrokes.size()], items).size();
    benchmark::DoNotOptimize(found);
    state.counters["floor_ms"] = floor;
    state.counters["x_floor"] = double(clock.nsecsElapsed()) / 1e6 / double(state.iterations()) / floor;
}
BENCHMARK(BM_SearchKeystroke)->Arg(10000)->Iterations(40)->Unit(benchmark::kMillisecond);

// Building the index from nothing, against reading and decrypting everything once.
static void BM_SearchIndexBuild(benchmark::State& state) {
    SafeWithTemplateItems safe(int(state.range(0)));
    if (!safe.isOpen()) {
        state.SkipWithError("the safe could not be opened");
        return;
    }
    const QString path = safe.context->recordStore()->path();
    const double floor = floorMilliseconds([&] { benchmark::DoNotOptimize(readAndDecryptEverything(path)); }, 3);
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        buildIndex();
        benchmark::DoNotOptimize(SearchIndex::sharedInstance().size());
    }
    state.counters["floor_ms"] = floor;
    state.counters["x_floor"] = double(clock.nsecsElapsed()) / 1e6 / double(state.iterations()) / floor;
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
    const double floor = floorMilliseconds([&] {
        (void)MasterKeyManagement::generateKeyDataWithPassword(SafeWithTemplateItems::kPasscode,
                                                               PasswordClass::mainPassword()->passwordType());
        auto store = std::make_shared<RecordStore>(ManagedObjectModel::userModel());
        if (!store->open(path))
            return;
        const auto context = ManagedObjectContext::create(store);
        const auto items = context->executeFetchRequest(FetchRequest{
            kItem, Predicate::equal(QStringLiteral("CAT_NAME"), categoryId), {{QStringLiteral("ORDER"), true}}});
        for (const ManagedObjectPtr& item : items.value_or(QList<ManagedObjectPtr>()).mid(0, 50))
            benchmark::DoNotOptimize(
                AttributeCipher::current()->decryptText(item->bytesValue(QStringLiteral("ENC_ITEM_NAME")),
                                                        item->stringValue(QStringLiteral("ENCRYPT_DEVICE"))));
    });
    QElapsedTimer clock;
    qint64 timed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        (void)AuthenticationManagement::logOut();
        ContextManagement::resetSharedInstance();
        state.ResumeTiming();
        clock.start();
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
        timed += clock.nsecsElapsed();
    }
    state.counters["floor_ms"] = floor;
    state.counters["x_floor"] = double(timed) / 1e6 / double(state.iterations()) / floor;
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
    ->Arg(400)
    ->Arg(1000)
    ->Arg(1600)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
