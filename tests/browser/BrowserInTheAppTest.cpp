#include "WholeAppFixture.h"

#include "app/Application.h"
#include "browser/BrowserServicesProvider.h"
#include "browser/list/ItemListCommands.h"
#include "browser/list/ItemListModel.h"
#include "browser/list/MainContentViewController.h"
#include "browser/outline/RootContentController.h"
#include "model/categories/CategoryInteractionController.h"
#include "model/categories/CurrentCategoryManager.h"
#include "model/items/ItemInterationController.h"
#include "platform/AppActivity.h"
#include "platform/Clock.h"
#include "platform/Motion.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "shell/door/DoorContainerController.h"
#include "shell/logic/KeypadHandOver.h"
#include "shell/logic/WindowManager.h"
#include "shell/main/MainWindowController.h"
#include "store/StoreFixture.h"
#include "store/records/ManagedObjectContext.h"
#include "store/resources/LocaleManager.h"
#include "store/stores/ContextManagement.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTreeView>

namespace {

// The whole application on a private home with a new safe, its outline and item list as the user sees them: the
// seams where the shell and the browser meet.
class BrowserInTheAppTest : public WholeAppFixture {
protected:
    static MainContentViewController* list() { return browser()->itemList(); }

    // Launch, the first set-up with a long passcode, and the open safe with its default categories.
    void openNewSafe() {
        ASSERT_TRUE(app_->start({QStringLiteral("quivern"), QStringLiteral("--home"), home_->path()}));
        window()->resize(1100, 760);
        settle();
        setupwizard::run(PasswordClass::LongPassword, [this] { handOver(); });
        ASSERT_FALSE(manager().isWorkflowInProgress());
        DoorContainerController* door = window()->door();
        ASSERT_TRUE(testsupport::waitUntil([door] { return door->isDoorOpen(); }, std::chrono::seconds(30)));
        ASSERT_TRUE(testsupport::waitUntil([] {
            settle();
            return !outlineRow([](const CatICPtr&) { return true; }).isEmpty();
        }));
    }

    // The first outline row whose category passes `wanted`, chosen as a click would; its name, or "" if none.
    static QString outlineRow(const std::function<bool(const CatICPtr&)>& wanted) {
        QTreeView* outline = browser()->outline()->outlineView();
        QAbstractItemModel* model = outline->model();
        for (int s = 0; s < model->rowCount(); ++s) {
            const QModelIndex section = model->index(s, 0);
            for (int r = 0; r < model->rowCount(section); ++r) {
                outline->selectionModel()->setCurrentIndex(model->index(r, 0, section),
                                                           QItemSelectionModel::ClearAndSelect);
                settle();
                const CatICPtr chosen = CurrentCategoryManager::sharedInstance().currentCategoryIC();
                if (chosen && wanted(chosen))
                    return model->index(r, 0, section).data().toString();
            }
        }
        return {};
    }
    static bool isFavorites(const CatICPtr& category) {
        return category->smartViewType() == CategoryInteractionController::Favorites;
    }
    static bool isPlainCategory(const CatICPtr& category) { return category->smartViewType() == 0; }

    // A new web account in the category, announced as the new-item sheet announces it.
    static ItemICPtr addItem(const CatICPtr& category, const QString& title) {
        const auto config = ContextManagement::sharedInstance().configManagedObjectContext();
        const auto found = config->executeFetchRequest(FetchRequest{
            QStringLiteral("ITEM"),
            Predicate::equal(QStringLiteral("ITEM_ID"), QStringLiteral("A2C4C5CB-CCA2-48F9-8031-14CC112C350F")),
            {}});
        if (!found || found->size() != 1)
            return nullptr;
        ItemICPtr item = ItemInterationController::createNewItemInterationControllerIntoCatIC(
            category, ItemInterationController::ItemInterationControllerWithItem(found->first()));
        if (!item)
            return nullptr;
        item->setItemInNormalState();
        (void)item->setTitle(title);
        if (!item->commitChangesWithChangeNotification(false))
            return nullptr;
        NotificationCenter::defaultCenter().post(
            Notifications::changeOnItem, {},
            {{QStringLiteral("catList"), QStringList{item->categoryID().value_or(QString())}},
             {QStringLiteral("itemList"), QStringList{item->itemID()}},
             {QStringLiteral("itemChangeType"), QStringLiteral("itemChangeCreation")}});
        settle();
        return item;
    }
    static QStringList titles() {
        QStringList shown;
        for (const ItemICPtr& item : list()->model()->items())
            shown << item->title().value_or(QString());
        return shown;
    }
};

// Each file panel of the item list is a sheet of the window manager: it dims the window, opens in an existing
// folder, another sheet is refused while it is up, and a lock cancels it before the door closes, leaving nothing
// dimmed.
TEST_F(BrowserInTheAppTest, LockCancelsTheItemListFilePanels) {
    // A user whose home has no documents folder.
    const QTemporaryDir userHome;
    const QByteArray realHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(userHome.path()));
    const auto restoreHome = qScopeGuard([&realHome] { qputenv("HOME", realHome); });
    ASSERT_NO_FATAL_FAILURE(openNewSafe());
    ASSERT_FALSE(outlineRow(isPlainCategory).isEmpty());
    const ItemICPtr bank = addItem(CurrentCategoryManager::sharedInstance().currentCategoryIC(), "Bank");
    ASSERT_TRUE(bank);
    struct Panel {
        const char* name;
        std::function<void()> open;
    };
    const Panel panels[] = {
        {"csvExportPanel", [] { NotificationCenter::defaultCenter().post(Notifications::exportCSV, false); }},
        {"exportFolderPanel", [] { list()->commands()->exportAction()->trigger(); }},
    };
    for (const Panel& panel : panels) {
        SCOPED_TRACE(panel.name);
        DoorContainerController* door = window()->door();
        if (!door->isDoorOpen()) {
            keypads::enter(door, true);
            handOver();
            ASSERT_TRUE(testsupport::waitUntil([door] { return door->isDoorOpen(); }, std::chrono::seconds(30)));
            ASSERT_FALSE(outlineRow(isPlainCategory).isEmpty());
        }
        list()->selectItems({bank});
        settle();
        ASSERT_EQ(list()->selectedItems().size(), 1);
        panel.open();
        settle();
        auto* shown = qobject_cast<QFileDialog*>(manager().sheet());
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->objectName(), QLatin1String(panel.name));
        EXPECT_TRUE(shown->isVisible());
        EXPECT_EQ(shown->window(), shown);
        EXPECT_EQ(shown->parentWidget(), window());
        EXPECT_TRUE(manager().isMasked());
        // No documents folder: the panel opens in the home folder, not in the program's working folder.
        EXPECT_EQ(shown->directory().absolutePath(), QDir(userHome.path()).absolutePath());
        // A second panel is refused, and nothing of it stays.
        panel.open();
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(manager().sheet(), shown);
        EXPECT_EQ(window()->findChildren<QFileDialog*>().size(), 1);
        manager().closeAlert();

        const QPointer<QFileDialog> watched(shown);
        window()->lockAction()->trigger();
        settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(door->isDoorOpen());
        EXPECT_TRUE(!watched || !watched->isVisible());
        EXPECT_EQ(manager().sheet(), nullptr);
        EXPECT_FALSE(manager().isMasked());
    }
}

// The Favorites view follows the stars while it is shown: an item starred elsewhere (another window, a synchronised
// change) appears in it, and an item whose star is taken off leaves it.
TEST_F(BrowserInTheAppTest, FavoritesViewFollowsTheStars) {
    ASSERT_NO_FATAL_FAILURE(openNewSafe());
    ASSERT_FALSE(outlineRow(isPlainCategory).isEmpty());
    const CatICPtr category = CurrentCategoryManager::sharedInstance().currentCategoryIC();
    const ItemICPtr bank = addItem(category, "Bank");
    const ItemICPtr mail = addItem(category, "Mail");
    ASSERT_TRUE(bank && mail);
    ASSERT_FALSE(outlineRow(isFavorites).isEmpty());
    EXPECT_TRUE(titles().isEmpty());

    bank->setIsFavoriteOnTheFly(true);
    settle();
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Bank")});
    mail->setIsFavoriteOnTheFly(true);
    settle();
    EXPECT_EQ(titles().size(), 2);

    mail->setIsFavoriteOnTheFly(false);
    settle();
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Bank")});
}

} // namespace
