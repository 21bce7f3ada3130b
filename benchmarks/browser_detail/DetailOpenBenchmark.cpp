/*
 * Times how long a detail panel takes to take in an item. The fixture builds a throwaway safe in a
 * temporary directory, copies one template record out of the bundled configuration database into a
 * new category, fills it and commits it. That setup runs before the loop and is not timed; each
 * iteration wraps the same stored record in a new controller and hands it to one long-lived panel.
 * The fixture works on process-wide singletons, so its lifetime must enclose everything that uses
 * the item.
 */
#include "browser/detail/MacItemDetailCollectionController.h"

#include "model/categories/CategoryInteractionController.h"
#include "model/items/ItemInterationController.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "store/passcodes/AuthenticationManagement.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/records/ManagedObjectContext.h"
#include "store/resources/BundleResources.h"
#include "store/resources/LocaleManager.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QString kWebAccount = QStringLiteral("A2C4C5CB-CCA2-48F9-8031-14CC112C350F");

// An open safe with one web login, its fields filled.
struct SafeWithLogin {
    // Declared first so that it is destroyed last: the directory still exists while the destructor
    // body and the other member let go of the store.
    QTemporaryDir dir;
    ItemICPtr item;
    SafeWithLogin() {
        // The home moves before the shared instances are reset and asked for, so paths resolved
        // through it from here on lead into the temporary directory.
        Paths::setHome(dir.path());
        UserDefaults::resetSharedInstance();
        LocaleManager::setSharedManager(std::make_unique<LocaleManager>(QStringLiteral("US"), QStringLiteral("en")));
        ContextManagement& registry = ContextManagement::sharedInstance();
        registry.setBundledConfigDatabase(BundleResources::pathForResource(QStringLiteral("QuiVernHD.sqlite")),
                                          QStringLiteral("bench"));
        const auto moc = registry.managedObjectContextForType(ContextObjectFactory::fileContextDefault(), true);
        const QString passcode = QStringLiteral("bench passcode");
        // The order matters: the password has to be set before it can authenticate. A failure at
        // any step returns with `item` null, which is the sign the benchmark tests for.
        if (!moc || !registry.configManagedObjectContext() ||
            !PasswordClass::mainPassword()->setPasswordForTheFirstTime(passcode, PasswordClass::LongPassword, {}, {},
                                                                       {}, {}) ||
            !AuthenticationManagement::authenticateWithMainPassword(passcode))
            return;
        // The template is looked up by identifier in the configuration database, not in the user's
        // store. A failed fetch, no match or more than one match ends the setup with `item` null.
        const auto found = registry.configManagedObjectContext()->executeFetchRequest(
            FetchRequest{QStringLiteral("ITEM"), Predicate::equal(QStringLiteral("ITEM_ID"), kWebAccount), {}});
        if (!found || found->size() != 1)
            return;
        const CatICPtr category = CategoryInteractionController::CatICNewinMoc(moc, 1.0);
        item = ItemInterationController::createNewItemInterationControllerIntoCatIC(
            category, ItemInterationController::ItemInterationControllerWithItem(found->first()));
        if (!item)
            return;
        item->setItemInNormalState();
        // The login and password fields are found through the item's own layout name, so the
        // values follow the template instead of field names fixed here.
        const QString layout = item->XIBName().value_or(QString());
        (void)item->setTitle(QStringLiteral("Bank"));
        (void)item->setValueForFieldName(QStringLiteral("alice"),
                                         ItemInterationController::mainCardLoginFieldNameForXIBName(layout));
        (void)item->setValueForFieldName(QStringLiteral("S3cret!pass"),
                                         ItemInterationController::mainCardPasswordFieldNameForXIBName(layout));
        (void)item->commitChangesWithChangeNotification(false);
    }
    ~SafeWithLogin() {
        // The item is released while its store is still open; only then come the log-out and the
        // reset of the singletons, with the home restored last.
        item.reset();
        (void)AuthenticationManagement::logOut();
        ContextManagement::resetSharedInstance();
        UserDefaults::resetSharedInstance();
        LocaleManager::resetSharedManager();
        Paths::setHome(QString());
    }
    // The destructor resets process-wide state, so a copy would tear down the safe that the
    // original still uses.
    SafeWithLogin(const SafeWithLogin&) = delete;
    SafeWithLogin& operator=(const SafeWithLogin&) = delete;
};

} // namespace

// Opening an item in the detail panel: its card data, its layout and one field view per field, for both faces,
// plus the main-information bar. One frame is 16 ms.
static void BM_OpenItemDetail(benchmark::State& state) {
    SafeWithLogin safe;
    if (!safe.item) {
        state.SkipWithError("the safe could not be opened");
        return;
    }
    // Made after `safe`, so it is destroyed first and drops its item before the log-out.
    MacItemDetailCollectionController panel;
    panel.resize(460, 700);
    for (auto _ : state) {
        // A fresh controller, as the item list makes one for each selection.
        panel.setItemIC(ItemInterationController::ItemInterationControllerWithItem(safe.item->dbItem()));
        benchmark::DoNotOptimize(panel.faceItems().size());
    }
}
BENCHMARK(BM_OpenItemDetail)->Unit(benchmark::kMillisecond);
