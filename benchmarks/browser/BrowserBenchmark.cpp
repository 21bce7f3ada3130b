#include "browser/list/ItemListModel.h"
#include "browser/list/MainContentViewController.h"
#include "browser/search/ItemSearch.h"
#include "model/categories/CategoryInteractionController.h"
#include "model/categories/CurrentCategoryManager.h"
#include "model/outline/SectionCategoryInteractionController.h"
#include "model/services/ModelServicesProvider.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/MasterKeyManagement.h"
#include "store/passcodes/AuthenticationManagement.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/records/AttributeCipher.h"
#include "store/records/ManagedObjectContext.h"
#include "store/records/RecordStore.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"
#include "store/stores/SearchIndex.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include "common/Floors.h"

#include <benchmark/benchmark.h>

namespace {

const QString kPasscode = QStringLiteral("bench passcode");

// A safe of `items` items spread over `categories` categories, locked again after it is made.
struct SafeOfCategories {
    QTemporaryDir dir;
    QList<CatICPtr> categories;
    QString storePath; // the local store's file, for the floors
    bool ready = false;

    SafeOfCategories(int items, int categoryCount) {
        Paths::setHome(dir.path());
        UserDefaults::resetSharedInstance();
        ContextManagement& registry = ContextManagement::sharedInstance();
        const auto context = registry.managedObjectContextForType(ContextObjectFactory::fileContextDefault(), true);
        if (!context ||
            !PasswordClass::mainPassword()->setPasswordForTheFirstTime(kPasscode, PasswordClass::LongPassword, {}, {},
                                                                       {}, {}) ||
            !AuthenticationManagement::authenticateWithMainPassword(kPasscode)) {
            return;
        }
        for (int c = 0; c < categoryCount; ++c) {
            categories.append(CategoryInteractionController::CatICNewinMoc(context, double(c + 1)));
        }
        const QString device = CryptoHelper::getDeviceID();
        for (int i = 0; i < items; ++i) {
            const ManagedObjectPtr item = context->insertNewObject(QStringLiteral("ITEM"));
            item->setValue(QStringLiteral("ITEM_ID"), CryptoHelper::getUUID());
            item->setValue(QStringLiteral("CAT_NAME"), *categories.at(i % categoryCount)->catID());
            item->setValue(QStringLiteral("ENCRYPT_DEVICE"), device);
            item->setValue(QStringLiteral("ORDER"), double(i));
            item->setValue(QStringLiteral("STATUS"), 1);
            (void)item->setEncryptedText(QStringLiteral("ENC_ITEM_NAME"), QStringLiteral("Item number %1").arg(i));
        }
        ready = context->save() != ManagedObjectContext::SaveResult::Failed;
        storePath = context->recordStore()->path();
        (void)AuthenticationManagement::logOut();
    }
    ~SafeOfCategories() {
        categories.clear();
        (void)AuthenticationManagement::logOut();
        ContextManagement::resetSharedInstance();
        UserDefaults::resetSharedInstance();
        Paths::setHome(QString());
    }
    SafeOfCategories(const SafeOfCategories&) = delete;
    SafeOfCategories& operator=(const SafeOfCategories&) = delete;
};

// Opens the safe with its passcode; reports the failure to the benchmark.
bool logIn(benchmark::State& state) {
    if (AuthenticationManagement::authenticateWithMainPassword(kPasscode)) {
        return true;
    }
    state.SkipWithError("the passcode was refused");
    return false;
}

// Locks the safe again between two rounds, outside the timing.
void logOutUntimed(benchmark::State& state) {
    state.PauseTiming();
    (void)AuthenticationManagement::logOut();
    state.ResumeTiming();
}

// Selects the key, device and title of the items the statement picks, in their order, and decrypts every title:
// what reading a list costs with SQLite and the cipher alone. Answers the number of titles decrypted.
int selectAndDecryptTitles(const RawStore& raw, const char* sql, const QStringList& binds) {
    AttributeCipher* cipher = AttributeCipher::current();
    int decrypted = 0;
    const bool ok = raw.query(sql, binds, [&](sqlite3_stmt* row) {
        decrypted += cipher->decryptText(RawStore::bytes(row, 2), RawStore::text(row, 1)) ? 1 : 0;
    });
    return ok ? decrypted : -1;
}

// The passcode check alone (one key derivation and the keys file), for the ratio.
void BM_PasscodeCheck(benchmark::State& state) {
    SafeOfCategories safe(int(state.range(0)), 20);
    if (!safe.ready) {
        state.SkipWithError("the safe could not be made");
        return;
    }
    for (auto _ : state) {
        if (!logIn(state)) {
            return;
        }
        logOutUntimed(state);
    }
}

// From the passcode to the first category's item model filled (titles and user order read) and the titles of
// its first 50 rows read, as a list on screen shows them. Floor: one key derivation of the passcode, the select of
// the category's first 50 rows and the decryption of their titles. The floor runs once after each round, before
// the safe is locked again, so that both see the same load on a shared machine: the ratio is that of their means.
void BM_LoginToFirstCategoryFilled(benchmark::State& state) {
    SafeOfCategories safe(int(state.range(0)), 20);
    if (!safe.ready || !logIn(state)) {
        state.SkipWithError("the safe could not be opened");
        return;
    }
    const QString category = *safe.categories.first()->catID();
    const RawStore raw(safe.storePath);
    const QString device = CryptoHelper::getDeviceID();
    const auto floorWork = [&] {
        benchmark::DoNotOptimize(MasterKeyManagement::outPutDataWithSalt(device, 10000, kPasscode).size());
        benchmark::DoNotOptimize(selectAndDecryptTitles(raw,
                                                        "SELECT _pk, ENCRYPT_DEVICE, ENC_ITEM_NAME FROM ITEM WHERE "
                                                        "CAT_NAME = ? ORDER BY \"ORDER\" LIMIT 50",
                                                        {category}));
    };
    (void)AuthenticationManagement::logOut();
    Timed timed;
    Timed floorTimed;
    for (auto _ : state) {
        timed.start();
        if (!logIn(state)) {
            return;
        }
        ItemListModel model;
        model.setCategory(safe.categories.first());
        for (int row = 0; row < std::min(50, model.rowCount()); ++row) {
            benchmark::DoNotOptimize(model.data(model.index(row, ItemListModel::TitleColumn), Qt::DisplayRole));
        }
        timed.stop();
        state.PauseTiming();
        floorTimed.start();
        floorWork();
        floorTimed.stop();
        (void)AuthenticationManagement::logOut();
        state.ResumeTiming();
    }
    const double rounds = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    reportFloor(state, Floor{floorTimed.wall / rounds, floorTimed.cpu / rounds}, timed.wall, timed.cpu);
}

// The wait after the passcode check: the first category's model filled with the safe already open.
void BM_FirstCategoryFilled(benchmark::State& state) {
    SafeOfCategories safe(int(state.range(0)), 20);
    if (!safe.ready || !AuthenticationManagement::authenticateWithMainPassword(kPasscode)) {
        state.SkipWithError("the safe could not be opened");
        return;
    }
    const QString category = *safe.categories.first()->catID();
    const RawStore raw(safe.storePath); // opened once, as the store keeps its connection
    const Floor floor = floorOf([&] {
        benchmark::DoNotOptimize(selectAndDecryptTitles(
            raw, "SELECT _pk, ENCRYPT_DEVICE, ENC_ITEM_NAME FROM ITEM WHERE CAT_NAME = ? ORDER BY \"ORDER\"",
            {category}));
    });
    Timed timed;
    timed.start();
    int rows = 0;
    for (auto _ : state) {
        ItemListModel model;
        model.setCategory(safe.categories.first());
        rows = model.rowCount();
        benchmark::DoNotOptimize(rows);
    }
    timed.stop();
    state.counters["rows"] = rows;
    reportFloor(state, floor, timed.wall, timed.cpu);
}

// Switching the shown list from the first category to "All items".
void BM_SwitchToAllItems(benchmark::State& state) {
    SafeOfCategories safe(int(state.range(0)), 20);
    if (!safe.ready || !AuthenticationManagement::authenticateWithMainPassword(kPasscode)) {
        state.SkipWithError("the safe could not be opened");
        return;
    }
    // The "All items" smart view as the smart-view store holds it.
    const auto views = ContextManagement::sharedInstance().managedObjectContextForType(
        ContextObjectFactory::fileContextSmartViews(), true);
    const ManagedObjectPtr record = views->insertNewObject(QStringLiteral("CATEGORY"));
    record->setValue(QStringLiteral("categoryId"), CryptoHelper::getUUID());
    record->setValue(QStringLiteral("is_smartview"), true);
    record->setValue(QStringLiteral("smartview_type"), 2);
    (void)views->save();
    const CatICPtr all = CategoryInteractionController::CategoryInteractionControllerWithCat(record);
    const RawStore raw(safe.storePath); // opened once, as the store keeps its connection
    const Floor floor = floorOf([&] {
        benchmark::DoNotOptimize(
            selectAndDecryptTitles(raw, "SELECT _pk, ENCRYPT_DEVICE, ENC_ITEM_NAME FROM ITEM ORDER BY \"ORDER\"", {}));
    });
    ItemListModel model;
    Timed timed;
    for (auto _ : state) {
        state.PauseTiming();
        model.setCategory(safe.categories.first());
        state.ResumeTiming();
        timed.start();
        model.setCategory(all);
        benchmark::DoNotOptimize(model.rowCount());
        timed.stop();
    }
    state.counters["items"] = double(model.rowCount());
    reportFloor(state, floor, timed.wall, timed.cpu);
}

// The search index built in full, as it is some moments after log in.
void buildSearchIndex() {
    SearchIndex& index = SearchIndex::sharedInstance();
    index.start();
    while (!index.isBuilt()) {
        QCoreApplication::processEvents();
    }
}

// The model's services installed as the application installs them: the search index keeps the items' searchable
// texts only through them (without them every search decrypts every candidate).
struct ModelServicesInstalled {
    ModelServicesInstalled() { ModelServicesProvider::install(); }
    ~ModelServicesInstalled() { ModelServicesProvider::uninstall(); }
    ModelServicesInstalled(const ModelServicesInstalled&) = delete;
    ModelServicesInstalled& operator=(const ModelServicesInstalled&) = delete;
};

// A safe of `state.range(0)` items in 20 categories, opened with the model's services as the application installs
// them and its search index built: what every search benchmark starts from.
struct IndexedSafe {
    explicit IndexedSafe(benchmark::State& state) : safe(int(state.range(0)), 20) {
        ready = safe.ready && AuthenticationManagement::authenticateWithMainPassword(kPasscode);
        if (!ready) {
            state.SkipWithError("the safe could not be opened");
            return;
        }
        buildSearchIndex();
    }

    // The first category becomes the current one, in the local section.
    CurrentCategoryManager& showFirstCategory() const {
        CurrentCategoryManager::setCurrentCategoryICInSectionIC(
            safe.categories.first(), std::make_shared<SectionCategoryInteractionController>(
                                         SectionCategoryInteractionController::CatSectionLocalName));
        return CurrentCategoryManager::sharedInstance();
    }

    ModelServicesInstalled services;
    SafeOfCategories safe;
    bool ready = false;
};

// The rows shown per keystroke, as a counter.
void reportRows(benchmark::State& state, qsizetype rows) {
    benchmark::DoNotOptimize(rows);
    state.counters["rows"] = double(rows) / double(state.iterations());
}

// The texts typed letter by letter: the results narrow from every item to a handful.
const QStringList kTypedTitle = {QStringLiteral("n"),         QStringLiteral("nu"),       QStringLiteral("num"),
                                 QStringLiteral("numb"),      QStringLiteral("numbe"),    QStringLiteral("number"),
                                 QStringLiteral("number "),   QStringLiteral("number 1"), QStringLiteral("number 12"),
                                 QStringLiteral("number 123")};
// The worst texts: every item of the safe is a result.
const QStringList kEveryItem = {QStringLiteral("ite"), QStringLiteral("item")};

// The floor of a keystroke: the any-word search of the text over `titles` kept folded in memory, ranked by the
// keywords found and then by matches as the search ranks, per keystroke of `keystrokes`.
Floor rankedScanFloor(const QStringList& keystrokes, int items) {
    std::vector<QString> titles;
    titles.reserve(size_t(items));
    for (int i = 0; i < items; ++i)
        titles.push_back(QStringLiteral("item number %1").arg(i));
    Floor floor = floorOf([&] {
        for (const QString& text : keystrokes) {
            QStringList words = text.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            words.removeDuplicates();
            struct Ranked {
                int index;
                int found;
                int matches;
            };
            std::vector<Ranked> ranked;
            for (int i = 0; i < items; ++i) {
                Ranked entry{i, 0, 0};
                for (const QString& word : std::as_const(words)) {
                    const int count = int(titles[size_t(i)].count(word));
                    entry.found += count > 0 ? 1 : 0;
                    entry.matches += count;
                }
                if (entry.found > 0)
                    ranked.push_back(entry);
            }
            std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
                return a.found != b.found ? a.found > b.found : a.matches > b.matches;
            });
            benchmark::DoNotOptimize(ranked.data());
        }
    });
    floor.wall /= double(keystrokes.size());
    floor.cpu /= double(keystrokes.size());
    return floor;
}

// One keystroke in the search field, from the new search text to the item list's model holding the results: the
// item list shows the first category and searches every category (its default scope). `keystrokes` are typed
// in turn, each one a change of the text.
void searchKeystrokes(benchmark::State& state, const QStringList& keystrokes) {
    IndexedSafe indexed(state);
    if (!indexed.ready)
        return;
    const SafeOfCategories& safe = indexed.safe;
    CurrentCategoryManager& manager = indexed.showFirstCategory();
    MainContentViewController list;
    list.setCategory(safe.categories.first());
    // The search is under way when the timing starts: its first keystroke, which reads the candidates and makes
    // the results' controllers, is BM_SearchFirstKeystroke's.
    manager.setCurrentSearchingCriteria(keystrokes.last());
    const Floor floor = rankedScanFloor(keystrokes, int(state.range(0)));
    qsizetype shown = 0;
    int k = 0;
    Timed timed;
    timed.start();
    for (auto _ : state) {
        manager.setCurrentSearchingCriteria(keystrokes[k++ % keystrokes.size()]);
        shown += list.model()->rowCount();
    }
    timed.stop();
    reportRows(state, shown);
    reportFloor(state, floor, timed.wall, timed.cpu);
    manager.setCurrentSearchingCriteria(QString());
}

// The first keystroke, which starts a search in the first category's list: the candidates are read and the
// results' controllers made. The text is emptied again between two rounds, outside the timing.
void BM_SearchFirstKeystroke(benchmark::State& state) {
    IndexedSafe indexed(state);
    if (!indexed.ready)
        return;
    const SafeOfCategories& safe = indexed.safe;
    CurrentCategoryManager& manager = indexed.showFirstCategory();
    MainContentViewController list;
    list.setCategory(safe.categories.first());
    qsizetype shown = 0;
    for (auto _ : state) {
        manager.setCurrentSearchingCriteria(QStringLiteral("n"));
        shown += list.model()->rowCount();
        state.PauseTiming();
        manager.setCurrentSearchingCriteria(QString());
        state.ResumeTiming();
    }
    reportRows(state, shown);
}

// Typing a title letter by letter: the results narrow from every item to a handful.
void BM_SearchKeystroke(benchmark::State& state) {
    searchKeystrokes(state, kTypedTitle);
}

// The worst keystroke: every item of the safe is a result.
void BM_SearchKeystrokeEveryItemFound(benchmark::State& state) {
    searchKeystrokes(state, kEveryItem);
}

// Beyond the model: the list on screen in its list mode, laid out and painted again after each keystroke (the
// views' own work, which they defer to the event loop).
void BM_SearchKeystrokeListRepainted(benchmark::State& state) {
    IndexedSafe indexed(state);
    if (!indexed.ready)
        return;
    const SafeOfCategories& safe = indexed.safe;
    CurrentCategoryManager& manager = indexed.showFirstCategory();
    manager.setViewMode(1);
    MainContentViewController list;
    list.resize(900, 700);
    list.show();
    list.setCategory(safe.categories.first());
    manager.setCurrentSearchingCriteria(kTypedTitle.last());
    QCoreApplication::processEvents();
    qsizetype shown = 0;
    int k = 0;
    for (auto _ : state) {
        manager.setCurrentSearchingCriteria(kTypedTitle[k++ % kTypedTitle.size()]);
        list.repaint();
        QCoreApplication::processEvents();
        shown += list.model()->rowCount();
    }
    reportRows(state, shown);
    manager.setCurrentSearchingCriteria(QString());
}

// The record store's part of a keystroke alone: the candidates of every category matched against the index, for
// the share of the keystroke that the list itself adds.
void searchIndexQueries(benchmark::State& state, const QStringList& keystrokes) {
    IndexedSafe indexed(state);
    if (!indexed.ready)
        return;
    const QList<ManagedObjectPtr> candidates = ItemSearch::allCandidates();
    qsizetype found = 0;
    int k = 0;
    for (auto _ : state) {
        found += ItemSearch::matching(keystrokes[k++ % keystrokes.size()], candidates).size();
    }
    reportRows(state, found);
}

void BM_SearchIndexQuery(benchmark::State& state) {
    searchIndexQueries(state, kTypedTitle);
}

void BM_SearchIndexQueryEveryItemFound(benchmark::State& state) {
    searchIndexQueries(state, kEveryItem);
}

} // namespace

// The operations whose cost grows with the safe run at three sizes.
void threeSizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_SearchKeystroke)->Apply(threeSizes);
BENCHMARK(BM_SearchKeystrokeEveryItemFound)->Apply(threeSizes);
BENCHMARK(BM_SearchKeystrokeListRepainted)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchFirstKeystroke)->Apply(threeSizes);
BENCHMARK(BM_SearchIndexQuery)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchIndexQueryEveryItemFound)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasscodeCheck)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoginToFirstCategoryFilled)->Apply(threeSizes);
BENCHMARK(BM_FirstCategoryFilled)->Apply(threeSizes);
BENCHMARK(BM_SwitchToAllItems)->Apply(threeSizes);
