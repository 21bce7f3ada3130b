#include "store/records/FileRepresentation.h"
#include "store/records/ManagedObjectContext.h"
#include "store/records/RecordStore.h"

#include <QTemporaryDir>
#include <QUuid>

#include <map>
#include <memory>
#include <optional>

#include "common/Floors.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kItems = 10000;
constexpr int kCategories = 20;
constexpr int kFieldsPerItem = 4;

QString categoryId(int i) {
    return QStringLiteral("CAT-%1").arg(i);
}

// A store of 10,000 items in 20 categories, each item with a few encrypted-size field values; made once.
const QString& populatedStorePath() {
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("UserQuiVern.sqlite"));
        auto store = std::make_shared<RecordStore>(ManagedObjectModel::userModel());
        if (!store->open(file))
            return QString();
        auto context = ManagedObjectContext::create(store, ManagedObjectContext::ConcurrencyType::Confinement);
        for (int c = 0; c < kCategories; ++c) {
            ManagedObjectPtr category = context->insertNewObject(QStringLiteral("CATEGORY"));
            category->setValue(QStringLiteral("categoryId"), categoryId(c));
            category->setValue(QStringLiteral("ORDER"), double(c));
        }
        const QByteArray cipherText(48, '\x5a');
        for (int i = 0; i < kItems; ++i) {
            ManagedObjectPtr item = context->insertNewObject(QStringLiteral("ITEM"));
            item->setValue(QStringLiteral("ITEM_ID"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
            item->setValue(QStringLiteral("CAT_NAME"), categoryId(i % kCategories));
            item->setValue(QStringLiteral("ENC_ITEM_NAME"), cipherText);
            item->setValue(QStringLiteral("ENCRYPT_DEVICE"), QStringLiteral("DEVICE"));
            item->setValue(QStringLiteral("MODIFIED_DATE"), FileRepresentation::timeStamp());
            item->setValue(QStringLiteral("ORDER"), double(i));
            for (int f = 0; f < kFieldsPerItem; ++f) {
                ManagedObjectPtr value = context->insertNewObject(QStringLiteral("FIELD_VALUE"));
                value->setValue(QStringLiteral("FIELD_NAME"), QStringLiteral("Field%1").arg(f));
                value->setValue(QStringLiteral("ENC_STRING_CONTENT"), cipherText);
                item->addObject(QStringLiteral("FIELD_VALUES"), value);
            }
        }
        if (context->save() != ManagedObjectContext::SaveResult::Saved)
            return QString();
        return file;
    }();
    return path;
}

// The populated store, opened; nullptr (the benchmark skipped) when it cannot be.
std::shared_ptr<ManagedObjectContext> openPopulated(benchmark::State& state) {
    const QString path = populatedStorePath();
    auto store = std::make_shared<RecordStore>(ManagedObjectModel::userModel());
    if (path.isEmpty() || !store->open(path)) {
        state.SkipWithError("could not open the store");
        return nullptr;
    }
    return ManagedObjectContext::create(store, ManagedObjectContext::ConcurrencyType::Confinement);
}

// Opening the store of 10,000 items and counting them: what every launch and unlock does.
void BM_OpenAndCountItems(benchmark::State& state) {
    if (populatedStorePath().isEmpty()) { // built outside the timing
        state.SkipWithError("could not build the store");
        return;
    }
    for (auto _ : state) {
        auto context = openPopulated(state);
        if (!context)
            return;
        const auto count = context->countForFetchRequest({QStringLiteral("ITEM"), Predicate(), {}});
        if (count != kItems)
            state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_OpenAndCountItems)->Unit(benchmark::kMicrosecond);

// Counting the items of one category (the outline's badge), on an open store.
void BM_CountItemsOfCategory(benchmark::State& state) {
    auto context = openPopulated(state);
    if (!context)
        return;
    int i = 0;
    for (auto _ : state) {
        const auto count = context->countForFetchRequest(
            {QStringLiteral("ITEM"), Predicate::equal(QStringLiteral("CAT_NAME"), categoryId(i++ % kCategories)), {}});
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_CountItemsOfCategory)->Unit(benchmark::kMicrosecond);

// Fetching every item into a fresh context, sorted by ORDER (the list of all items).
void BM_FetchAllItemsSorted(benchmark::State& state) {
    auto opened = openPopulated(state);
    if (!opened)
        return;
    for (auto _ : state) {
        auto context =
            ManagedObjectContext::create(opened->recordStore(), ManagedObjectContext::ConcurrencyType::Confinement);
        const auto items =
            context->executeFetchRequest({QStringLiteral("ITEM"), Predicate(), {{QStringLiteral("ORDER"), true}}});
        if (!items || items->size() != kItems)
            state.SkipWithError("wrong fetch");
        benchmark::DoNotOptimize(items);
    }
}
BENCHMARK(BM_FetchAllItemsSorted)->Unit(benchmark::kMillisecond);

// A store of `items` items in 20 categories, whose "All items" order (ALL_ORDER) is a shuffle of their insertion
// order; made once per size.
QString storeWithAllItemsOrder(int items) {
    static std::map<int, std::unique_ptr<QTemporaryDir>> dirs;
    auto& dir = dirs[items];
    if (dir)
        return dir->filePath(QStringLiteral("UserQuiVern.sqlite"));
    dir = std::make_unique<QTemporaryDir>();
    const QString file = dir->filePath(QStringLiteral("UserQuiVern.sqlite"));
    auto store = std::make_shared<RecordStore>(ManagedObjectModel::userModel());
    if (!store->open(file))
        return QString();
    auto context = ManagedObjectContext::create(store, ManagedObjectContext::ConcurrencyType::Confinement);
    for (int i = 0; i < items; ++i) {
        ManagedObjectPtr item = context->insertNewObject(QStringLiteral("ITEM"));
        item->setValue(QStringLiteral("ITEM_ID"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        item->setValue(QStringLiteral("CAT_NAME"), categoryId(i % kCategories));
        item->setValue(QStringLiteral("ENCRYPT_DEVICE"), QStringLiteral("DEVICE"));
        item->setValue(QStringLiteral("ORDER"), double(i));
        item->setValue(QStringLiteral("ALL_ORDER"), double((qint64(i) * 7919) % items));
    }
    return context->save() == ManagedObjectContext::SaveResult::Saved ? file : QString();
}

// The store at `path` of storeWithAllItemsOrder, opened; nullptr (the benchmark skipped) when it cannot be.
std::shared_ptr<RecordStore> openSized(benchmark::State& state, const QString& path) {
    auto store = std::make_shared<RecordStore>(ManagedObjectModel::userModel());
    if (path.isEmpty() || !store->open(path)) {
        state.SkipWithError("could not build the store");
        return nullptr;
    }
    return store;
}

// The list of "All items" read from the store as a list asks for it (keys and the few attributes a list needs at
// once, the rows left for later) into a fresh context: through the index in its order (argument 1 = 1) or looked
// up by category and sorted (0). Floor: SQLite alone reading the same columns of every item, in no order.
void BM_ReadAllItemsList(benchmark::State& state) {
    const int items = int(state.range(0));
    const QString path = storeWithAllItemsOrder(items);
    const std::shared_ptr<RecordStore> store = openSized(state, path);
    if (!store)
        return;
    QVariantList categories;
    for (int c = 0; c < kCategories; ++c)
        categories << categoryId(c);
    FetchRequest request{QStringLiteral("ITEM"),
                         Predicate::in(QStringLiteral("CAT_NAME"), categories),
                         {{QStringLiteral("ALL_ORDER"), true}}};
    request.loadRowsOnFirstUse = true;
    request.attributesReadAtOnce = {QStringLiteral("ITEM_ID"), QStringLiteral("ORDER"),
                                    QStringLiteral("ENCRYPT_DEVICE"), QStringLiteral("ALL_ORDER")};
    request.readInSortOrder = state.range(1) != 0;
    const RawStore raw(path);
    const Floor floor = floorOf([&] {
        int rows = 0;
        (void)raw.query("SELECT _pk, ITEM_ID, \"ORDER\", ENCRYPT_DEVICE, ALL_ORDER FROM ITEM", {},
                        [&](sqlite3_stmt* row) {
                            benchmark::DoNotOptimize(sqlite3_column_text(row, 1));
                            benchmark::DoNotOptimize(sqlite3_column_text(row, 3));
                            ++rows;
                        });
        benchmark::DoNotOptimize(rows);
    });
    Timed timed;
    for (auto _ : state) {
        timed.start();
        auto context = ManagedObjectContext::create(store, ManagedObjectContext::ConcurrencyType::Confinement);
        const auto read = context->executeFetchRequest(request);
        if (!read || read->size() != items) {
            state.SkipWithError("wrong fetch");
            return;
        }
        timed.stop();
        state.PauseTiming(); // the records go outside the timing
        context.reset();
        state.ResumeTiming();
    }
    reportFloor(state, floor, timed.wall, timed.cpu);
}
BENCHMARK(BM_ReadAllItemsList)->ArgsProduct({{1000, 10000, 50000}, {0, 1}})->Unit(benchmark::kMillisecond);

// One category's list (a twentieth of the items) read as a list asks for it, in a context that read it before and
// whose records are all gone since, as when the safe is opened again: every row makes a record anew. Floor: SQLite
// alone stepping through the same select and reading its columns.
void BM_ReadCategoryList(benchmark::State& state) {
    const int items = int(state.range(0));
    const QString path = storeWithAllItemsOrder(items);
    const std::shared_ptr<RecordStore> store = openSized(state, path);
    if (!store)
        return;
    const QString category = categoryId(0);
    FetchRequest request{QStringLiteral("ITEM"),
                         Predicate::equal(QStringLiteral("CAT_NAME"), category),
                         {{QStringLiteral("ORDER"), true}}};
    request.loadRowsOnFirstUse = true;
    request.attributesReadAtOnce = {QStringLiteral("ITEM_ID"), QStringLiteral("ORDER"),
                                    QStringLiteral("ENCRYPT_DEVICE")};
    const RawStore raw(path);
    const Floor floor = floorOf([&] {
        int rows = 0;
        (void)raw.query("SELECT _pk, ITEM_ID, \"ORDER\", ENCRYPT_DEVICE FROM ITEM WHERE CAT_NAME = ? "
                        "ORDER BY \"ORDER\", _pk",
                        {category}, [&](sqlite3_stmt* row) {
                            benchmark::DoNotOptimize(sqlite3_column_int64(row, 0));
                            benchmark::DoNotOptimize(sqlite3_column_text(row, 1));
                            benchmark::DoNotOptimize(sqlite3_column_double(row, 2));
                            benchmark::DoNotOptimize(sqlite3_column_text(row, 3));
                            ++rows;
                        });
        benchmark::DoNotOptimize(rows);
    });
    auto context = ManagedObjectContext::create(store, ManagedObjectContext::ConcurrencyType::Confinement);
    Timed timed;
    for (auto _ : state) {
        timed.start();
        std::optional<QList<ManagedObjectPtr>> read = context->executeFetchRequest(request);
        timed.stop();
        if (!read || read->size() != items / kCategories) {
            state.SkipWithError("wrong fetch");
            return;
        }
        state.PauseTiming(); // the records go outside the timing
        read.reset();
        state.ResumeTiming();
    }
    reportFloor(state, floor, timed.wall, timed.cpu);
}
BENCHMARK(BM_ReadCategoryList)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// Committing one changed item with its field values (one transaction).
void BM_SaveOneItem(benchmark::State& state) {
    auto context = openPopulated(state);
    if (!context)
        return;
    const auto items = context->executeFetchRequest({QStringLiteral("ITEM"), Predicate(), {}, 1});
    if (!items || items->isEmpty()) {
        state.SkipWithError("no item");
        return;
    }
    const ManagedObjectPtr item = items->front();
    const QList<ManagedObjectPtr> values = item->objects(QStringLiteral("FIELD_VALUES"));
    static qint64 n = 0; // runs of the benchmark share the file: every value must be new
    for (auto _ : state) {
        item->setValue(QStringLiteral("MODIFIED_DATE"), QDateTime::fromSecsSinceEpoch(++n, Qt::UTC));
        for (const ManagedObjectPtr& value : values)
            value->setValue(QStringLiteral("ENC_STRING_CONTENT"), QByteArray::number(n));
        QString error;
        if (context->save(&error) != ManagedObjectContext::SaveResult::Saved) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
    }
}
BENCHMARK(BM_SaveOneItem)->Unit(benchmark::kMicrosecond);

} // namespace

// The binary's main() is in KeysBenchmark.cpp (one per binary).
