#include "app/Application.h"

#include "backup/EmergencyBackupWriter.h"
#include "backup/ui/AutomatedBackupServices.h"
#include "backup/ui/BackupPreferenceViewController.h"

#include "model/items/ItemInterationController.h"
#include "model/services/ModelServicesProvider.h"
#include "sharing/SharingPackagerQVIS.h"
#include "store/files/EncFileManagement.h"
#include "store/resources/BuiltInSettings.h"
#include "store/stores/ContextObject.h"
#include "sync/SyncFacade.h"
#include "sync/SyncStartup.h"
#include "sync/ui/SynchronizationViewController.h"

#include "app/AppSharingServices.h"
#include "browser/BrowserServicesProvider.h"
#include "sharing/ui/GoogleViewController.h"
#include "sharing/ui/SharingPreferenceViewController.h"
#include "shell/logic/PasteBaordManager.h"
#include "shell/logic/SingleInstance.h"
#include "shell/logic/WindowManager.h"
#include "shell/main/AppDelegate.h"
#include "shell/main/MainWindowController.h"
#include "shell/services/ApplicationShellServices.h"
#include "shell/services/OpenedItemRouter.h"
#include "shell/services/SessionAppActivity.h"
#include "shell/services/ShellStoreServices.h"
#include "shell/windows/WidgetModalPresenter.h"

#include "platform/AppActivity.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

Application::Application() = default;

Application::~Application() {
    if (delegate_)
        delegate_->applicationWillTerminate();
    delegate_.reset();
    window_.reset();
    // Whatever modal element is still held goes while the application object still exists.
    WindowManager::setSharedInstance(nullptr);
    PasteBaordManager::setSharedInstance(nullptr);
    SyncFacade::uninstall();
    // A start that handed over to the running instance leaves that instance's temporary files alone.
    if (!handedOver_)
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
    parser.addPositionalArgument(QStringLiteral("items"), QStringLiteral("Share links or backup files to open."),
                                 QStringLiteral("[link|file...]"));
    parser.process(arguments);
    if (parser.isSet(homeOption))
        Paths::setHome(parser.value(homeOption));

    // One instance per home: a later start hands its links and files to the running one and ends.
    // The desktop hands files over as "file:" addresses; they travel on as absolute paths.
    QStringList items;
    for (const QString& item : parser.positionalArguments()) {
        if (item.startsWith(QLatin1String("quivern:"), Qt::CaseInsensitive))
            items << item;
        else if (item.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
            items << QUrl(item).toLocalFile();
        else
            items << QFileInfo(item).absoluteFilePath();
    }
    if (SingleInstance::sendToRunning(Paths::home(), items)) {
        handedOver_ = true;
        return false;
    }
    instance_ = std::make_unique<SingleInstance>(Paths::home());
    if (!instance_->listen())
        QV_WARN(QStringLiteral("Links and files opened later will start a second instance"));

    // Without its built-in values the program would write data no other installation can read: it stops here.
    QString incomplete;
    if (!BuiltInSettings::check(&incomplete)) {
        QV_WARN(incomplete);
        QMessageBox::critical(nullptr, QStringLiteral("quiVern"), incomplete);
        return false;
    }

    // Platform layers first: everything above reads its settings and posts through them.
    UserDefaults::resetSharedInstance();
    (void)UserDefaults::sharedInstance();
    (void)NotificationCenter::defaultCenter();
    if (!Paths::clearTempDirectory())
        QV_WARN(QStringLiteral("The temporary directory could not be emptied"));

    // The store layer asks the model for what only the model knows (category files, imports, search), and the
    // model's category copies register the data key of the device they came from in a watched store's key files.
    ModelServicesProvider::install();
    ShellStoreServices::install();
    ItemInterationController::installPictureCommitter();
    EncFileManagement::sharedInstance().setStoreKeyWriter(
        [](const std::shared_ptr<ContextObject>& store, const QString& deviceId) {
            if (store && store->synchronized())
                (void)store->updateDataKeyForDeviceID(deviceId);
        });

    // Synchronisation answers the store's and the model's hand-overs and takes up the linked cloud folder; its pane
    // joins the preferences after the Backup pane.
    const std::shared_ptr<SyncFacade> sync = SyncFacade::install();
    SynchronizationViewController::registerInPreferences();

    // Item sharing packs and opens its packages with the backup engine.
    SharingPackagerQVIS::install();
    AppSharingServices::install();
    SharingPreferenceViewController::registerInPreferences();
    PictureSearchInstaller::install();

    // Backups answer the shell at unlock (the backup folder's check, the due automatic backup) and from the menus
    // (the backup and restore sheets, the CSV export); their pane joins the preferences.
    AutomatedBackupServices::install();
    BackupPreferenceViewController::registerInPreferences();
    EmergencyBackupWriter::install();

    QV_LOG(QStringLiteral("ApplicationDidFinishLaunching"));
    installShell();
    // The item browser fills the main split's two panes.
    BrowserServicesProvider::install();
    window_ = std::make_unique<MainWindowController>();
    delegate_ = std::make_unique<AppDelegate>(*window_, AppActivity::shared());
    delegate_->applicationDidFinishLaunching();
    // With the fixed stores open, the stores of the cloud accounts known here start.
    SyncStartup::launchCloudStores(*sync, [](const QString& title, const QString& message) {
        WindowManager::sharedInstance().displayWarningWithTitle(title, message);
    });

    // Links and files: those of this start, then those later starts hand over.
    QObject::connect(instance_.get(), &SingleInstance::messageReceived, instance_.get(), [this](const QString& item) {
        window_->raise();
        window_->activateWindow();
        OpenedItemRouter::handleArgument(item);
    });
    for (const QString& item : items)
        OpenedItemRouter::handleArgument(item);
    return true;
}

void Application::installShell() {
    // Every alert, sheet and wizard goes through the window manager, shown over the main window (which registers
    // itself); the store's messages reach the user through it.
    WindowManager& manager = WindowManager::sharedInstance();
    manager.setPresenter(std::make_shared<WidgetModalPresenter>(manager));
    ApplicationShellServices::install();

    // Sleep and the screen saver lock the safe where the desktop session reports them.
    AppActivity::setShared(std::make_shared<SessionAppActivity>());
    // The clipboard guard watches the application from launch on, so copies made before the first lock are
    // cleared too.
    (void)PasteBaordManager::sharedInstance();
}
