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
#include "store/passcodes/AuthenticationManagement.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/records/ManagedObjectContext.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"
#include "store/stores/SearchIndex.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QString kPasscode = QStringLiteral("bench passcode");

// A safe of `items` items spread over `categories` categories, locked again after it is made.
struct SafeOfCategories {
    QTemporaryDir dir;
    QList<CatICPtr> categories;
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

// From the passcode to the first category's item model filled (titles and user order read).
void BM_LoginToFirstCategoryFilled(benchmark::State& state) {
    SafeOfCategories safe(int(state.range(0)), 20);
    if (!safe.ready) {
        state.SkipWithError("the safe could not be made");
        return;
    }
    for (auto _ : state) {
        if (!logIn(state)) {
            return;
        }
        ItemListModel model;
        model.setCategory(safe.categories.first());
        benchmark::DoNotOptimize(model.rowCount());
        logOutUntimed(state);
    }
}

// The wait after the passcode check: the first category's model filled with the safe already open.
void BM_FirstCategoryFilled(benchmark::State& state) {
    SafeOfCategories safe(int(state.range(0)), 20);
    if (!safe.ready || !AuthenticationManagement::authenticateWithMainPassword(kPasscode)) {
        state.SkipWithError("the safe could not be opened");
        return;
    }
    for (auto _ : state) {
        ItemListModel model;
        model.setCategory(safe.categories.first());
        benchmark::DoNotOptimize(model.rowCount());
    }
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
    ItemListModel model;
    for (auto _ : state) {
        state.PauseTiming();
        model.setCategory(safe.categories.first());
        state.ResumeTiming();
        model.setCategory(all);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["items"] = double(model.rowCount());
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
    qsizetype shown = 0;
    int k = 0;
    for (auto _ : state) {
        manager.setCurrentSearchingCriteria(keystrokes[k++ % keystrokes.size()]);
        shown += list.model()->rowCount();
    }
    reportRows(state, shown);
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

BENCHMARK(BM_SearchKeystroke)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystrokeEveryItemFound)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystrokeListRepainted)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchFirstKeystroke)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchIndexQuery)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchIndexQueryEveryItemFound)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasscodeCheck)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoginToFirstCategoryFilled)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstCategoryFilled)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchToAllItems)->Arg(10000)->Unit(benchmark::kMillisecond);
