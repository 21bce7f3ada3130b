#include "model/CategoryInteractionController.h"
#include "model/ItemInterationController.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "store/AuthenticationManagement.h"
#include "store/ContextManagement.h"
#include "store/ContextObjectFactory.h"
#include "store/CryptoHelper.h"
#include "store/ManagedObjectContext.h"
#include "store/PasswordClass.h"
#include "store/PasswordClassMain.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// An open safe whose local store holds 10,000 items in one category.
struct SafeOfItems {
    QTemporaryDir dir;
    CatICPtr category;
    ManagedObjectPtr edited;
    explicit SafeOfItems(int items) {
        Paths::setHome(dir.path());
        UserDefaults::resetSharedInstance();
        const auto context = ContextManagement::sharedInstance().managedObjectContextForType(
            ContextObjectFactory::fileContextDefault(), true);
        const QString passcode = QStringLiteral("bench passcode");
        if (!context ||
            !PasswordClass::mainPassword()->setPasswordForTheFirstTime(passcode, PasswordClass::LongPassword, {}, {},
                                                                       {}, {}) ||
            !AuthenticationManagement::authenticateWithMainPassword(passcode))
            return;
        category = CategoryInteractionController::CatICNewinMoc(context, 1.0);
        const QString device = CryptoHelper::getDeviceID();
        for (int i = 0; i < items; ++i) {
            edited = context->insertNewObject(QStringLiteral("ITEM"));
            edited->setValue(QStringLiteral("ITEM_ID"), CryptoHelper::getUUID());
            edited->setValue(QStringLiteral("CAT_NAME"), *category->catID());
            edited->setValue(QStringLiteral("ENCRYPT_DEVICE"), device);
            edited->setValue(QStringLiteral("ORDER"), double(i));
            edited->setValue(QStringLiteral("STATUS"), 1);
            (void)edited->setEncryptedText(QStringLiteral("ENC_ITEM_NAME"), QStringLiteral("Item number %1").arg(i));
        }
        (void)context->save();
    }
    ~SafeOfItems() {
        edited.reset();
        category.reset();
        (void)AuthenticationManagement::logOut();
        ContextManagement::resetSharedInstance();
        UserDefaults::resetSharedInstance();
        Paths::setHome(QString());
    }
};

} // namespace

// One edit of one item committed: its information file written, handed over and the database saved.
static void BM_CommitOneItem(benchmark::State& state) {
    SafeOfItems safe(int(state.range(0)));
    if (!safe.category || !safe.edited) {
        state.SkipWithError("the safe could not be opened");
        return;
    }
    const ItemICPtr item = ItemInterationController::ItemInterationControllerWithItem(safe.edited);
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
