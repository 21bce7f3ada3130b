#include "browser/BrowserFixture.h"

#include "browser/BrowserServicesProvider.h"
#include "browser/detail/MacItemDetailCollectionController.h"
#include "browser/list/ItemListModel.h"
#include "browser/list/MainContentViewController.h"
#include "browser/outline/CategoryDetailWindowController.h"
#include "browser/outline/CategoryOutlineModel.h"
#include "browser/outline/RootContentController.h"
#include "model/services/ModelServicesProvider.h"
#include "platform/AppActivity.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "platform/OperationQueue.h"
#include "platform/PropertyList.h"
#include "shell/logic/WindowManager.h"
#include "shell/services/ApplicationShellServices.h"
#include "store/files/EncFileManagement.h"
#include "store/files/FileStructure.h"
#include "store/services/ModelServices.h"
#include "store/util/iOSMacDevice.h"
#include "sync/ConflictCopies.h"
#include "sync/QueueExecutor.h"
#include "sync/SyncActivationFlow.h"
#include "sync/SyncContext.h"
#include "sync/SyncDevice.h"
#include "sync/SyncFacade.h"
#include "sync/dropbox/DropboxLinkingUtil.h"
#include "sync/ui/FirstCategoryMoveToCloudWindowController.h"
#include "sync/ui/SynchronizationViewController.h"

#include "common/FileHelpers.h"
#include "common/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeView>

namespace {

// Shows nothing: the sheets stay with the window manager, where the test reads them, and the last alert is kept
// for the test to answer.
class SyncEndToEndPresenter : public ModalPresenter {
public:
    AlertSpec alert;
    QStringList titles; // of every alert shown
    void showAlert(const AlertSpec& shown, QObject*) override {
        alert = shown;
        titles << shown.title;
    }
};

// The open safe of this computer with its windows: the Synchronization pane (its folder picker answering the cloud
// folder), the category outline and the item list, all over the application's own synchronisation.
class SyncEndToEndTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        if (HasFatalFailure())
            return;
        ModelServicesProvider::install();
        WindowManager::setSharedInstance(nullptr);
        WindowManager::sharedInstance().setPresenter(presenter_);
        cloud_ = QDir(home_->path()).filePath(QStringLiteral("Cloud"));
        ASSERT_TRUE(QDir().mkpath(cloud_));
        // The application's own synchronisation, which watches the linked folder for other devices' changes.
        facade_ = SyncFacade::install();
        SynchronizationViewController::setFolderPicker([this](QWidget*, std::function<void(const QString&)> answer) {
            answer(picked_.isEmpty() ? cloud_ : picked_);
        });
        pane_ = std::make_unique<SynchronizationViewController>(facade_);
        outlinePane_.reset(services_.makeCategoryOutline(&window_));
        listPane_.reset(services_.makeItemList(&window_));
        services_.reloadData();
        // As the main window does: changes made outside the window (a store opened, a category that arrived from
        // the folder) reload the outline and the list.
        for (const QString& name : {Notifications::REFRESH_DB, Notifications::changeOnCategory})
            reloadObservers_.push_back(NotificationCenter::defaultCenter().addObserver(
                name, [this](const Notification&) { services_.reloadData(); }));
    }
    void TearDown() override {
        reloadObservers_.clear();
        if (const auto store = facade_ ? facade_->context().linkedDropboxStore() : nullptr)
            store->stopSynchronization();
        settle();
        pane_.reset();
        listPane_.reset();
        outlinePane_.reset();
        SynchronizationViewController::setFolderPicker({});
        SyncFacade::uninstall();
        facade_.reset();
        ModelServices::setInstance(nullptr);
        WindowManager::setSharedInstance(nullptr);
        BrowserFixture::TearDown();
    }

    // Lets the store's queue, the engine's queue and the main queue run until nothing is left to do.
    void settle() {
        for (int round = 0; round < 3; ++round) {
            if (const auto store = facade_ ? facade_->context().linkedDropboxStore() : nullptr) {
                if (OperationQueue* queue = store->presentedItemOperationQueue())
                    queue->waitUntilAllOperationsAreFinished();
            }
            if (auto* executor = facade_ ? dynamic_cast<QueueExecutor*>(&facade_->context().executor()) : nullptr)
                executor->waitUntilIdle();
            testsupport::processEventsFor(std::chrono::milliseconds(30));
        }
    }
    bool waitFor(const std::function<bool()>& done) {
        return testsupport::waitUntil(
            [&] {
                settle();
                return done();
            },
            std::chrono::seconds(20));
    }

    // Links the cloud folder through the pane's Activate button and waits for its store's first reconcile.
    ContextObjectPtr linkThroughThePane() {
        pane_->activationButton(1)->click();
        const ContextObjectPtr store = facade_->context().linkedDropboxStore();
        EXPECT_TRUE(store);
        if (!store)
            return nullptr;
        EXPECT_TRUE(waitFor([&] {
            return ContextManagement::sharedInstance().isStartedForType(store) && store->isInSynch() &&
                   !store->isInFirstUse();
        }));
        return store;
    }
    // Turns the pane's row off, answering its question with Remove categories; the row then offers Activate again.
    void removeCategoriesThroughThePane(int row) {
        pane_->activationButton(row)->click();
        const qsizetype remove = presenter_->alert.buttons.indexOf(QStringLiteral("Remove categories"));
        ASSERT_GE(remove, 0);
        WindowManager::sharedInstance().alertDidEnd(presenter_->alert.id,
                                                    WindowManager::kFirstButtonReturn + int(remove));
        EXPECT_EQ(pane_->activationButton(row)->text(), QStringLiteral("Activate"));
    }
    // The outline's New Category command: it must offer `store`, where the category is made; the made category (the
    // store's only one), once the outline shows it.
    CatICPtr newCategoryThroughTheOutline(const ContextObjectPtr& store, const QString& name) {
        services_.outline()->newCategoryLocal();
        auto* editor = qobject_cast<CategoryDetailWindowController*>(WindowManager::sharedInstance().sheet());
        EXPECT_TRUE(editor);
        if (!editor)
            return nullptr;
        EXPECT_EQ(editor->catContext, store->displayName());
        editor->titleTextField()->setText(name);
        editor->doneButton()->click();
        EXPECT_TRUE(waitFor([&] { return outlineCategories().contains(name); }))
            << outlineCategories().join(QLatin1Char(',')).toStdString();
        const auto categories = ContextManagement::sharedInstance().categoryInContextFile(store);
        EXPECT_TRUE(categories && categories->size() == 1) << "the category is made in the store offered";
        return categories && categories->size() == 1
                   ? CategoryInteractionController::CategoryInteractionControllerWithCat(categories->first())
                   : nullptr;
    }

    // The names of the categories the outline shows.
    QStringList outlineCategories() const {
        QStringList names;
        const QAbstractItemModel* model = services_.outline()->outlineView()->model();
        for (int s = 0; s < model->rowCount(); ++s) {
            const QModelIndex section = model->index(s, 0);
            for (int row = 0; row < model->rowCount(section); ++row)
                names << model->index(row, 0, section).data().toString();
        }
        return names;
    }
    // The titles of the items the open list shows.
    QStringList listTitles() const {
        QStringList titles;
        const QAbstractItemModel* model = services_.itemList()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            titles << model->index(row, 0).data().toString();
        return titles;
    }
    static QByteArray bytesOf(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Each file under `root`, by its path below it, with its bytes.
    static QMap<QString, QByteArray> filesOf(const QString& root) {
        QMap<QString, QByteArray> files;
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files.insert(path.mid(root.size()), bytesOf(path));
        }
        return files;
    }

    std::shared_ptr<SyncEndToEndPresenter> presenter_ = std::make_shared<SyncEndToEndPresenter>();
    QString cloud_;
    QString picked_; // what the folder picker answers when it is not the cloud folder
    std::shared_ptr<SyncFacade> facade_;
    std::unique_ptr<SynchronizationViewController> pane_;
    BrowserServicesProvider services_;
    QWidget window_;
    std::unique_ptr<QWidget> outlinePane_;
    std::unique_ptr<QWidget> listPane_;
    std::vector<NotificationObserver> reloadObservers_;
};

} // namespace

// A cloud folder is linked through the pane and becomes where new categories go: a category made there shows in
// the outline, an edit made in the detail panel reaches the folder, and an item another device writes into the
// folder shows in the open list, all without a relaunch.
TEST_F(SyncEndToEndTest, ALinkedFolderShowsInTheOutlineAndChangesTravelBothWaysWhileTheListIsOpen) {
    const ContextObjectPtr store = linkThroughThePane();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->updateDataKeyForDeviceID(CryptoHelper::getDeviceID()));
    EXPECT_EQ(UserDefaults::sharedInstance().stringForKey(SyncActivationFlow::DefaultLocationKey), store->name());

    // The outline's New Category command offers the folder's store and makes the category there.
    const CatICPtr category = newCategoryThroughTheOutline(store, QStringLiteral("Bank"));
    ASSERT_TRUE(category);
    const ItemICPtr made =
        ItemInterationController::createNewItemInterationControllerIntoCatIC(category, templateIC(kWebAccount));
    ASSERT_TRUE(made && made->setTitle(QStringLiteral("My bank")));
    made->setItemInNormalState();
    ASSERT_TRUE(made->commitChangesWithChangeNotification(true));
    const QModelIndex bankRow = services_.outline()->model()->indexOfCategory(
        SectionCategoryInteractionController::CatSectionLocalName, category->catID().value_or(QString()));
    ASSERT_TRUE(bankRow.isValid());
    // Chosen again as a user would click it, now that it holds an item.
    services_.outline()->outlineView()->selectionModel()->clear();
    services_.itemList()->setCategory(nullptr);
    services_.outline()->outlineView()->selectionModel()->setCurrentIndex(bankRow, QItemSelectionModel::ClearAndSelect);
    ASSERT_TRUE(waitFor([&] { return listTitles() == QStringList{QStringLiteral("My bank")}; }))
        << listTitles().join(QLatin1Char(',')).toStdString();
    const QString itemFile = cloud_ + QStringLiteral("/RootUserDocument/c_") + category->catID().value_or(QString()) +
                             QStringLiteral("/i_") + made->itemID() + QStringLiteral("/item-info.plist");
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(itemFile); }));
    const QByteArray firstVersion = bytesOf(itemFile);

    // An edit in the detail panel of the listed item reaches the folder.
    const ItemICPtr listed = services_.itemList()->model()->itemAt(0);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->itemID(), made->itemID());
    MacItemDetailCollectionController panel(nullptr, std::make_shared<AppActivity>());
    panel.setItemIC(listed);
    ASSERT_TRUE(panel.setIsInEditMode(true));
    panel.titleInEditMode()->setText(QStringLiteral("Savings"));
    ASSERT_TRUE(panel.setIsInEditMode(false));
    ASSERT_TRUE(waitFor([&] { return bytesOf(itemFile) != firstVersion; })) << "the edit never reached the folder";
    ASSERT_TRUE(waitFor([&] { return listTitles() == QStringList{QStringLiteral("Savings")}; }))
        << listTitles().join(QLatin1Char(',')).toStdString();

    // Another device on the same folder writes the item back as it was: the open list follows.
    SyncDevice other(home_->path(), QStringLiteral("Other"));
    QString error;
    ASSERT_TRUE(other.link(cloud_, &error)) << error.toStdString();
    ASSERT_TRUE(other.reconcile(true));
    const QString relative = itemFile.mid(cloud_.size());
    ASSERT_TRUE(other.writeFile(relative, firstVersion, QDateTime::currentDateTimeUtc().addSecs(5)));
    ASSERT_TRUE(SyncDevice::syncUntilIdle({&other}));
    ASSERT_EQ(bytesOf(itemFile), firstVersion);
    const QString localFile = store->directoryPath() + relative;
    ASSERT_TRUE(waitFor([&] { return bytesOf(localFile) == firstVersion; })) << "the other device's version arrives";
    EXPECT_TRUE(waitFor([&] { return listTitles() == QStringList{QStringLiteral("My bank")}; }))
        << listTitles().join(QLatin1Char(',')).toStdString();
}

// The iCloud row turned on through the pane opens a store for the container's account, which the outline's New
// Category command then offers; the category it makes is written into the container.
TEST_F(SyncEndToEndTest, TurningTheContainerOnOpensItsStoreWhereNewCategoriesGo) {
    picked_ = QDir(home_->path()).filePath(QStringLiteral("Container"));
    ASSERT_TRUE(QDir().mkpath(picked_));
    pane_->activationButton(0)->click();
    ASSERT_EQ(pane_->activationButton(0)->text(), QStringLiteral("Deactivate"));
    ContextObjectPtr store;
    ASSERT_TRUE(waitFor([&] {
        store = ContextObjectFactory::currentlyLinkediCloudContext();
        return store && store->isInSynch();
    })) << "the container's store is open and in synchronisation";
    EXPECT_EQ(store->name(), QStringLiteral("FileContextiCloud1"));
    EXPECT_EQ(UserDefaults::sharedInstance().stringForKey(SyncActivationFlow::DefaultLocationKey), store->name());
    EXPECT_TRUE(QFileInfo(picked_ + QStringLiteral("/RootUserDocument")).isDir());

    const CatICPtr category = newCategoryThroughTheOutline(store, QStringLiteral("Travel"));
    ASSERT_TRUE(category);
    const QString inContainer = picked_ + QStringLiteral("/RootUserDocument/c_") +
                                category->catID().value_or(QString()) + QStringLiteral("/category-info.plist");
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(inContainer); })) << "the category reaches the container";

    // Remove categories: this computer's copy goes, the container keeps everything.
    const QString localCopy = store->directoryPath();
    ASSERT_TRUE(QFileInfo(localCopy).isDir());
    removeCategoriesThroughThePane(0);
    ASSERT_TRUE(waitFor([&] { return !outlineCategories().contains(QStringLiteral("Travel")); }));
    EXPECT_FALSE(QFileInfo::exists(localCopy));
    EXPECT_TRUE(QFileInfo::exists(inContainer));
    EXPECT_EQ(ContextObjectFactory::currentlyLinkediCloudContext(), nullptr);
}

// A new store for a container that already holds items: the offered move sheet first waits for the container's
// item files (two items, one with a picture; other files are not counted), and lists this computer's category.
TEST_F(SyncEndToEndTest, TheMoveSheetForANewContainerStoreWaitsForTheContainersItemFiles) {
    ASSERT_TRUE(makeCategory(QStringLiteral("Family")));
    picked_ = QDir(home_->path()).filePath(QStringLiteral("Container"));
    for (const char* file :
         {"/RootUserDocument/c_A/i_1/item-info.plist", "/RootUserDocument/c_A/i_1/icon",
          "/RootUserDocument/c_A/i_2/item-info.plist", "/RootUserDocument/c_A/category-info.plist"}) {
        const QString path = picked_ + QLatin1String(file);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        ASSERT_TRUE(testsupport::writeBytes(path, "not read here"));
    }
    pane_->activationButton(0)->click();
    FirstCategoryMoveToCloudWindowController* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] {
        sheet = qobject_cast<FirstCategoryMoveToCloudWindowController*>(WindowManager::sharedInstance().sheet());
        return sheet != nullptr;
    }));
    EXPECT_EQ(sheet->progressBar()->maximum(), 3);
    ASSERT_EQ(sheet->lists().local.size(), 1);
    EXPECT_EQ(sheet->lists().local.first()->catIC()->localizedName(), QStringLiteral("Family"));
}

// The category open in the list is moved into the linked folder with the offered sheet: the list then shows the
// moved item, whose edits reach the folder, not the copy that was deleted from this computer.
TEST_F(SyncEndToEndTest, MovingTheOpenCategoryIntoTheFolderKeepsTheListOnItsItems) {
    const CatICPtr local = makeCategory(QStringLiteral("Bank"));
    ASSERT_TRUE(makeItem(local, QStringLiteral("My bank")));
    makeCurrent(local);
    services_.reloadData();
    ASSERT_EQ(listTitles(), QStringList{QStringLiteral("My bank")});

    const ContextObjectPtr store = linkThroughThePane();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->updateDataKeyForDeviceID(CryptoHelper::getDeviceID()));
    FirstCategoryMoveToCloudWindowController* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] {
        sheet = qobject_cast<FirstCategoryMoveToCloudWindowController*>(WindowManager::sharedInstance().sheet());
        return sheet != nullptr;
    }));
    ASSERT_EQ(sheet->lists().local.size(), 1);
    sheet->lists().local.first()->setIsSelected(true);
    sheet->okButton()->click();
    ASSERT_TRUE(waitFor([&] {
        const auto moved = ContextManagement::sharedInstance().categoryInContextFile(store);
        return WindowManager::sharedInstance().sheet() == nullptr && moved && moved->size() == 1;
    }));
    ASSERT_TRUE(waitFor([&] {
        const ItemICPtr listed =
            services_.itemList()->model()->rowCount() == 1 ? services_.itemList()->model()->itemAt(0) : nullptr;
        return listed && listed->dbItem() && listTitles() == QStringList{QStringLiteral("My bank")};
    })) << "the list still shows the copy deleted from this computer";
}

// Unlinking the folder with Remove categories takes only this computer's copy away; linking the same folder again
// brings the category and its item back into the outline and the list, and the folder loses nothing at any step.
TEST_F(SyncEndToEndTest, RelinkingAFolderAfterRemovingItsCategoriesBringsThemBack) {
    ContextObjectPtr store = linkThroughThePane();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->updateDataKeyForDeviceID(CryptoHelper::getDeviceID()));
    const CatICPtr category = newCategoryThroughTheOutline(store, QStringLiteral("Bank"));
    ASSERT_TRUE(category);
    const QString catID = category->catID().value_or(QString());
    const ItemICPtr made =
        ItemInterationController::createNewItemInterationControllerIntoCatIC(category, templateIC(kWebAccount));
    ASSERT_TRUE(made && made->setTitle(QStringLiteral("My bank")));
    made->setItemInNormalState();
    ASSERT_TRUE(made->commitChangesWithChangeNotification(true));
    const QString itemFile = cloud_ + QStringLiteral("/RootUserDocument/c_") + catID + QStringLiteral("/i_") +
                             made->itemID() + QStringLiteral("/item-info.plist");
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(itemFile); }));
    // Every file the folder holds now, with its bytes: none may go or change while this computer unlinks and links.
    const QMap<QString, QByteArray> cloudBefore = filesOf(cloud_);
    ASSERT_TRUE(cloudBefore.contains(itemFile.mid(cloud_.size())));
    ASSERT_TRUE(
        cloudBefore.contains(QStringLiteral("/RootUserDocument/c_") + catID + QStringLiteral("/category-info.plist")));
    const auto cloudIsWhole = [&] {
        const QMap<QString, QByteArray> now = filesOf(cloud_);
        for (auto it = cloudBefore.constBegin(); it != cloudBefore.constEnd(); ++it) {
            if (now.value(it.key()) != it.value())
                return false;
        }
        return true;
    };

    // Remove categories: the outline loses the category, this computer's copy goes, the folder keeps everything.
    const QString localCopy = store->directoryPath();
    removeCategoriesThroughThePane(1);
    ASSERT_TRUE(waitFor([&] { return !outlineCategories().contains(QStringLiteral("Bank")); }));
    EXPECT_FALSE(QFileInfo::exists(localCopy + QStringLiteral("/RootUserDocument/c_") + catID));
    EXPECT_TRUE(cloudIsWhole()) << "unlinking changed the folder";

    // The same folder linked again: its category and item come back where the user looks for them.
    store = linkThroughThePane();
    ASSERT_TRUE(store);
    EXPECT_TRUE(waitFor([&] { return outlineCategories().contains(QStringLiteral("Bank")); }))
        << outlineCategories().join(QLatin1Char(',')).toStdString();
    const QModelIndex bankRow =
        services_.outline()->model()->indexOfCategory(SectionCategoryInteractionController::CatSectionLocalName, catID);
    ASSERT_TRUE(bankRow.isValid());
    services_.outline()->outlineView()->selectionModel()->setCurrentIndex(bankRow, QItemSelectionModel::ClearAndSelect);
    EXPECT_TRUE(waitFor([&] { return listTitles() == QStringList{QStringLiteral("My bank")}; }))
        << listTitles().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(cloudIsWhole()) << "linking again changed the folder";
}

// This computer's edit of an item (made while the application did not run) meets another device's edit of it that
// reached the folder first: the item shows the other device's version, and this computer's version becomes an item
// of the same category whose title says where it came from. The user is told once and can open that item.
TEST_F(SyncEndToEndTest, AConflictLeavesAnItemTheUserCanOpen) {
    // The application's alerts, through the window manager.
    ApplicationShellServices::install();
    const std::shared_ptr<void> restore(nullptr, [](void*) { ShellServices::setInstance(nullptr); });
    const ContextObjectPtr store = linkThroughThePane();
    ASSERT_TRUE(store);
    const QString device = CryptoHelper::getDeviceID();
    ASSERT_TRUE(store->updateDataKeyForDeviceID(device));
    const CatICPtr category = newCategoryThroughTheOutline(store, QStringLiteral("Bank"));
    ASSERT_TRUE(category);
    const ItemICPtr made =
        ItemInterationController::createNewItemInterationControllerIntoCatIC(category, templateIC(kWebAccount));
    ASSERT_TRUE(made && made->setTitle(QStringLiteral("My bank")));
    made->setItemInNormalState();
    ASSERT_TRUE(made->commitChangesWithChangeNotification(true));
    const QString relative = QStringLiteral("/RootUserDocument/c_") + category->catID().value_or(QString()) +
                             QStringLiteral("/i_") + made->itemID() + QStringLiteral("/item-info.plist");
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(cloud_ + relative); }));
    const std::optional<QVariantMap> agreed = FileStructure::readDict(cloud_ + relative);
    ASSERT_TRUE(agreed);
    const auto titled = [&](const char* title) {
        QVariantMap version = *agreed;
        version.insert(QStringLiteral("ENC_ITEM_NAME"),
                       EncFileManagement::sharedInstance().encryptString(QLatin1String(title), device).value());
        return version;
    };

    // Renamed here while nothing ran, a little later: the engine has heard nothing of it.
    const QString mine = store->directoryPath() + relative;
    ASSERT_TRUE(FileStructure::writeDictToFile(mine, titled("Savings")));
    {
        QFile edited(mine);
        ASSERT_TRUE(edited.open(QIODevice::ReadWrite) &&
                    edited.setFileTime(QDateTime::currentDateTimeUtc().addSecs(2), QFileDevice::FileModificationTime));
    }
    // Renamed on the other device meanwhile, which reaches the folder first.
    SyncDevice other(home_->path(), QStringLiteral("Other"));
    QString error;
    ASSERT_TRUE(other.link(cloud_, &error)) << error.toStdString();
    ASSERT_TRUE(other.reconcile(true));
    const QByteArray theirs = PropertyList::toXml(titled("Checking")).value();
    ASSERT_TRUE(other.writeFile(relative, theirs, QDateTime::currentDateTimeUtc().addSecs(5)));
    ASSERT_TRUE(SyncDevice::syncUntilIdle({&other}));

    const QString copyTitle = QStringLiteral("Savings (conflicting copy from %1)").arg(iOSMacDevice::deviceDesc());
    const auto titles = [&] {
        QStringList found;
        for (const ManagedObjectPtr& record :
             ContextManagement::sharedInstance().itemInContext(store).value_or(QList<ManagedObjectPtr>()))
            found << ItemInterationController::ItemInterationControllerWithItem(record)->title().value_or(QString());
        found.sort();
        return found;
    };
    ASSERT_TRUE(waitFor([&] {
        return titles() == QStringList{QStringLiteral("Checking"), copyTitle};
    })) << titles().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(presenter_->titles.count(QStringLiteral("Conflicting changes were kept")), 1);
    EXPECT_TRUE(presenter_->alert.message.contains(copyTitle)) << presenter_->alert.message.toStdString();
    EXPECT_TRUE(QDir(ConflictCopies::directoryOf(*store)).isEmpty()) << "the kept version stays in the conflict area";

    // The copy is in the category's list, opens in the detail, and reaches the folder for the other devices.
    const QModelIndex bankRow = services_.outline()->model()->indexOfCategory(
        SectionCategoryInteractionController::CatSectionLocalName, category->catID().value_or(QString()));
    ASSERT_TRUE(bankRow.isValid());
    services_.outline()->outlineView()->selectionModel()->clear();
    services_.itemList()->setCategory(nullptr);
    services_.outline()->outlineView()->selectionModel()->setCurrentIndex(bankRow, QItemSelectionModel::ClearAndSelect);
    ASSERT_TRUE(waitFor([&] {
        QStringList listed = listTitles();
        listed.sort();
        return listed == QStringList{QStringLiteral("Checking"), copyTitle};
    })) << listTitles().join(QLatin1Char(',')).toStdString();
    const int row = int(listTitles().indexOf(copyTitle));
    const ItemICPtr copy = services_.itemList()->model()->itemAt(row);
    ASSERT_TRUE(copy);
    QSignalSpy shown(services_.itemList(), &MainContentViewController::selectedItemChanged);
    services_.itemList()->selectItems({copy});
    settle();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last().at(0).value<ItemICPtr>(), copy);
    EXPECT_NE(copy->itemID(), made->itemID());
    const QString copyFile = cloud_ + QStringLiteral("/RootUserDocument/c_") + category->catID().value_or(QString()) +
                             QStringLiteral("/i_") + copy->itemID() + QStringLiteral("/item-info.plist");
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(copyFile); }));
}
