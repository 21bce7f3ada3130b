#include "app/Application.h"

#include "app/MainWindow.h"

#include "model/items/ItemInterationController.h"
#include "model/services/ModelServicesProvider.h"
#include "model/services/ModelStoreServices.h"
#include "sharing/SharingPackagerQVIS.h"
#include "store/files/EncFileManagement.h"
#include "store/stores/ContextObject.h"
#include "sync/SyncFacade.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QCommandLineParser>

Application::Application() = default;

Application::~Application() {
    window_.reset();
    SyncFacade::uninstall();
    (void)Paths::clearTempDirectory();
}

bool Application::start(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("quiVern keeps your passwords and personal documents safe."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption homeOption(QStringLiteral("home"),
                                        QStringLiteral("Keep data, caches and settings under <directory>."),
                                        QStringLiteral("directory"));
    parser.addOption(homeOption);
    parser.process(arguments);
    if (parser.isSet(homeOption))
        Paths::setHome(parser.value(homeOption));

    // Platform layers first: everything above reads its settings and posts through them.
    UserDefaults::resetSharedInstance();
    (void)UserDefaults::sharedInstance();
    (void)NotificationCenter::defaultCenter();
    if (!Paths::clearTempDirectory())
        QV_WARN(QStringLiteral("The temporary directory could not be emptied"));

    // The store layer asks the model for what only the model knows (category files, imports, search), and the
    // model's category copies register the data key of the device they came from in a watched store's key files.
    ModelServicesProvider::install();
    ModelStoreServices::install();
    ItemInterationController::installPictureCommitter();
    EncFileManagement::sharedInstance().setStoreKeyWriter(
        [](const std::shared_ptr<ContextObject>& store, const QString& deviceId) {
            if (store && store->synchronized())
                (void)store->updateDataKeyForDeviceID(deviceId);
        });

    // Synchronisation answers the store's and the model's hand-overs and takes up the linked cloud folder.
    (void)SyncFacade::install();

    // Item sharing packs and opens its packages with the backup engine.
    SharingPackagerQVIS::install();

    QV_LOG(QStringLiteral("ApplicationDidFinishLaunching"));
    window_ = std::make_unique<MainWindow>();
    window_->show();
    return true;
}
