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

#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// An open safe whose local store holds one category of `items` items with encrypted titles.
struct SafeWithCategory {
    QTemporaryDir dir;
    CatICPtr category;
    explicit SafeWithCategory(int items) {
        Paths::setHome(dir.path());
        UserDefaults::resetSharedInstance();
        ContextManagement& registry = ContextManagement::sharedInstance();
        const auto context = registry.managedObjectContextForType(ContextObjectFactory::fileContextDefault(), true);
        const QString passcode = QStringLiteral("bench passcode");
        if (!PasswordClass::mainPassword()->setPasswordForTheFirstTime(passcode, PasswordClass::LongPassword, {}, {},
                                                                       {}, {}) ||
            !AuthenticationManagement::authenticateWithMainPassword(passcode))
            return;
        category = CategoryInteractionController::CatICNewinMoc(context, 1.0);
        const QString device = CryptoHelper::getDeviceID();
        for (int i = 0; i < items; ++i) {
            auto item = context->insertNewObject(QStringLiteral("ITEM"));
            item->setValue(QStringLiteral("ITEM_ID"), CryptoHelper::getUUID());
            item->setValue(QStringLiteral("CAT_NAME"), *category->catID());
            item->setValue(QStringLiteral("ENCRYPT_DEVICE"), device);
            item->setValue(QStringLiteral("ORDER"), double(i));
            item->setValue(QStringLiteral("STATUS"), 1);
            (void)item->setEncryptedText(QStringLiteral("ENC_ITEM_NAME"), QStringLiteral("Item number %1").arg(i));
        }
        (void)context->save();
    }
    ~SafeWithCategory() {
        category.reset();
        (void)AuthenticationManagement::logOut();
        ContextManagement::resetSharedInstance();
        UserDefaults::resetSharedInstance();
        Paths::setHome(QString());
    }
};

} // namespace

// The item list of a category of 10,000 items: one controller per item and its decrypted title.
static void BM_TitlesOfCategory(benchmark::State& state) {
    SafeWithCategory safe(int(state.range(0)));
    if (!safe.category) {
        state.SkipWithError("the safe could not be opened");
        return;
    }
    for (auto _ : state) {
        qint64 characters = 0;
        for (const ItemICPtr& item : safe.category->itemICInCategory())
            characters += item->title().value_or(QString()).size();
        benchmark::DoNotOptimize(characters);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_TitlesOfCategory)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
