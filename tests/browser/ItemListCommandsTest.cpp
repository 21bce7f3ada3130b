#include "BrowserFixture.h"

#include "browser/list/EmptyViewControllerOverlay.h"
#include "browser/list/ItemListCommands.h"
#include "browser/list/ItemListDropRules.h"
#include "browser/list/ItemListModel.h"
#include "browser/list/ItemListPasteboard.h"
#include "browser/list/ItemPreviewDialog.h"
#include "browser/list/MainContentViewController.h"
#include "model/items/ItemPasteboard.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "shell/RecordingPresenter.h"
#include "shell/logic/WindowManager.h"
#include "shell/menus/ContextualItemMenuManager.h"
#include "shell/menus/MenuIconFont.h"
#include "shell/services/BackupServices.h"
#include "shell/services/SharingServices.h"
#include "shell/windows/AlertDialog.h"
#include "shell/windows/WidgetModalPresenter.h"
#include "store/passcodes/CategoryPasswordController.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <limits>

namespace {

using ItemListDropRules::Operation;

// The rules without widgets: drops in the grid and the lists, the share limit and the names of exported files.
TEST(ItemListDropRulesTest, Tables) {
    using ItemListDropRules::GridPosition;
    struct Grid {
        bool searching;
        bool inside;
        GridPosition position;
        Operation expected;
    };
    for (const Grid& c : {Grid{false, false, GridPosition::On, Operation::Copy},
                          Grid{false, false, GridPosition::Before, Operation::Copy},
                          Grid{false, true, GridPosition::Before, Operation::Move},
                          Grid{false, true, GridPosition::On, Operation::None},
                          Grid{true, false, GridPosition::Before, Operation::None},
                          Grid{true, true, GridPosition::Before, Operation::None}}) {
        EXPECT_EQ(ItemListDropRules::gridDropOperation(c.searching, c.inside, c.position), c.expected)
            << c.searching << c.inside << int(c.position);
    }
    struct Table {
        bool smartView;
        bool searching;
        bool above;
        Operation expected;
    };
    for (const Table& c : {Table{false, false, true, Operation::Copy}, Table{false, false, false, Operation::None},
                           Table{true, false, true, Operation::None}, Table{false, true, true, Operation::None}}) {
        EXPECT_EQ(ItemListDropRules::tableDropOperation(c.smartView, c.searching, c.above), c.expected)
            << c.smartView << c.searching << c.above;
    }
    EXPECT_TRUE(ItemListDropRules::gridCanDrag(false, false));
    EXPECT_FALSE(ItemListDropRules::gridCanDrag(true, false));
    EXPECT_FALSE(ItemListDropRules::gridCanDrag(false, true));

    struct Share {
        QList<qint64> sizes;
        bool allowed;
    };
    const qint64 max = std::numeric_limits<qint64>::max();
    for (const Share& c : {Share{{10'485'760}, true}, Share{{10'485'761}, false}, Share{{5'000'000, 5'485'760}, true},
                           Share{{5'000'000, 5'485'761}, false}, Share{{3LL << 30}, false}, Share{{max, max}, false},
                           Share{{-1, 10'485'760}, true}, Share{{}, true}}) {
        EXPECT_EQ(ItemListDropRules::shareSizeAllowed(c.sizes), c.allowed) << c.sizes.size();
    }

    struct Name {
        QString fileName;
        QString expected;
    };
    for (const Name& c :
         {Name{QStringLiteral("report.pdf"), QStringLiteral("report.pdf")},
          Name{QStringLiteral("../../etc/passwd"), QStringLiteral("passwd")},
          Name{QStringLiteral("C:\\temp\\..\\note.txt"), QStringLiteral("note.txt")},
          Name{QStringLiteral(".."), QStringLiteral("card.png")}, Name{QStringLiteral("."), QStringLiteral("card.png")},
          Name{QStringLiteral(""), QStringLiteral("card.png")},
          Name{QStringLiteral("folder/"), QStringLiteral("card.png")}}) {
        EXPECT_EQ(ItemListDropRules::exportFileName(c.fileName, QStringLiteral("card.png")), c.expected)
            << c.fileName.toStdString();
    }
}

// A stand-in for the sharing subsystem that notes the items it was asked to share.
class RecordingSharing : public SharingServices {
public:
    QList<std::shared_ptr<ItemInterationController>> shared;
    bool showShareSheet(const QList<std::shared_ptr<ItemInterationController>>& items) override {
        shared = items;
        return true;
    }
};

// A stand-in CSV writer that fails, as a full disk would, and says why.
class FailingCsv : public BackupServices {
public:
    int exports = 0;
    QString path;
    void exportItemsToCSV(const QList<std::shared_ptr<ItemInterationController>>&, const QString& target,
                          CSVExportCompletion completion) override {
        ++exports;
        path = target;
        completion(false, 0, target, QStringLiteral("The CSV file could not be written: No space left on device"));
    }
};

class ItemListCommandsTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        CategoryPasswordController::setCurrentCategoryProvider(
            [] { return CurrentCategoryManager::sharedInstance().currentCategoryIC(); });
        ContextualItemMenuManager::setSharedInstance(nullptr);
        WindowManager::setSharedInstance(std::make_unique<WindowManager>());
        presenter_ = std::make_shared<RecordingPresenter>();
        WindowManager::sharedInstance().setPresenter(presenter_);
        QGuiApplication::clipboard()->clear();
        list_ = std::make_unique<MainContentViewController>();
        list_->resize(900, 600);
        list_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list_.get()));
    }
    void TearDown() override {
        list_.reset();
        QGuiApplication::clipboard()->clear();
        SharingServices::setInstance(nullptr);
        BackupServices::setInstance(nullptr);
        WindowManager::setSharedInstance(nullptr);
        ContextualItemMenuManager::setSharedInstance(nullptr);
        BrowserFixture::TearDown();
    }
    void show(const CatICPtr& category) {
        makeCurrent(category);
        list_->setCategory(category);
        QCoreApplication::processEvents();
    }
    ItemListCommands* commands() const { return list_->commands(); }
    QStringList titles() const {
        QStringList shown;
        for (const ItemICPtr& item : list_->model()->items())
            shown << item->title().value_or(QString());
        return shown;
    }
    int count(const QString& entry) const { return int(presenter_->log.count(entry)); }
    // A local file in the test's home.
    QString makeFile(const QString& name) {
        const QString path = home_->filePath(name);
        QImage picture(120, 80, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        EXPECT_TRUE(picture.save(path));
        return path;
    }
    std::shared_ptr<RecordingPresenter> presenter_;
    std::unique_ptr<MainContentViewController> list_;
};

// Paste reads the clipboard in this order: our items (refused in a saved view, after the search is ended), then
// local files. Items count only when this session wrote them, from a store the session uses and a category that
// is not locked; anything else pastes nothing.
TEST_F(ItemListCommandsTest, PasteDispatchOrderAndRefusedPayloads) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"), 1);
    const ItemICPtr checking = makeItem(bank, QStringLiteral("Checking"), 1);
    const CatICPtr vault = makeProtectedCategory(QStringLiteral("Vault"), QStringLiteral("1234"));
    const ItemICPtr secret = makeItem(vault, QStringLiteral("Secret"), 1);
    show(bank);
    QSignalSpy finished(commands(), &ItemListCommands::pasteFinished);
    QClipboard* clipboard = QGuiApplication::clipboard();

    // Another program (no session mark), an earlier session, a locked category: nothing is pasted.
    auto* foreign = new QMimeData;
    ItemInterationController::writeItemsToPasteboard(foreign, {checking});
    clipboard->setMimeData(foreign);
    EXPECT_FALSE(commands()->canPasteFromPasteboard());
    commands()->paste();
    clipboard->setMimeData(ItemListPasteboard::mimeDataForItems({checking}));
    ItemListPasteboard::renewSession();
    commands()->paste();
    clipboard->setMimeData(ItemListPasteboard::mimeDataForItems({secret}));
    commands()->paste();
    // A payload that names a store this session does not use (the decoy safe's).
    auto* decoy = new QMimeData;
    ItemPasteboard::writeItems(decoy, {{checking->itemID(), QStringLiteral("FileContextFake")}});
    decoy->setData(ItemListPasteboard::SessionType, ItemListPasteboard::sessionToken());
    clipboard->setMimeData(decoy);
    commands()->paste();
    EXPECT_TRUE(presenter_->log.isEmpty()) << presenter_->log.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(bank->itemCount(), 1);

    // Our items in a saved view: the search ends, a warning, nothing pasted.
    list_->selectItems({checking});
    commands()->copy();
    EXPECT_TRUE(commands()->canPasteFromPasteboard());
    const CatICPtr all = CategoryInteractionController::CatICNewinMoc(moc_, 9.0);
    (void)all->coreDataCategory()->setValue(QStringLiteral("is_smartview"), true);
    (void)all->coreDataCategory()->setValue(QStringLiteral("smartview_type"), 2);
    show(all);
    CurrentCategoryManager::sharedInstance().setCurrentSearchingCriteria(QStringLiteral("check"));
    commands()->paste();
    EXPECT_TRUE(CurrentCategoryManager::sharedInstance().currentSearchingCriteria().isEmpty());
    EXPECT_EQ(presenter_->lastAlert.message, QStringLiteral("Items cannot be copied in this category"));
    EXPECT_EQ(count(QStringLiteral("sheet:WaitingProcessWindowController")), 0);
    WindowManager::sharedInstance().alertDidEnd(presenter_->lastAlert.id, WindowManager::kFirstButtonReturn);

    // Into the category: one batch with its waiting sheet, busy until the copy has arrived.
    show(bank);
    presenter_->log.clear();
    commands()->paste();
    EXPECT_EQ(count(QStringLiteral("sheet:WaitingProcessWindowController")), 1);
    EXPECT_TRUE(WindowManager::sharedInstance().isAppInBatch());
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(finished.last().first().toBool());
    EXPECT_FALSE(WindowManager::sharedInstance().isAppInBatch());
    EXPECT_EQ(count(QStringLiteral("closeSheet:WaitingProcessWindowController=1")), 1);
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Checking"), QStringLiteral("Checking")}));

    // No items, but files: imported at the selected row (only the local one; a web address is not fetched).
    const QString picture = makeFile(QStringLiteral("scan.png"));
    auto* files = new QMimeData;
    files->setUrls({QUrl(QStringLiteral("https://example.com/x.png")), QUrl::fromLocalFile(picture)});
    clipboard->setMimeData(files);
    list_->selectItems({list_->model()->itemAt(1)});
    commands()->paste();
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Checking"), QStringLiteral("scan"), QStringLiteral("Checking")}));
    EXPECT_EQ(finished.count(), 1);
}

// Several items pasted at once are one batch: busy from the start, ended once by the last arrival, which closes
// only the waiting sheet it opened (here the sheet was already ended by a lock's closing of every modal element).
TEST_F(ItemListCommandsTest, MultiPasteEndsOnce) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"), 1);
    QList<ItemICPtr> items;
    for (const char* title : {"A", "B", "C"})
        items << makeItem(bank, QString::fromLatin1(title), items.size() + 1);
    const CatICPtr copies = makeCategory(QStringLiteral("Copies"), 2);
    show(bank);
    list_->selectItems(items);
    commands()->copy();
    show(copies);
    QSignalSpy finished(commands(), &ItemListCommands::pasteFinished);
    QSignalSpy busy(&WindowManager::sharedInstance(), &WindowManager::busyChanged);

    // The dimming of a closing alert is still on: the batch waits for it.
    WindowManager::sharedInstance().addDisableView();
    commands()->paste();
    EXPECT_EQ(count(QStringLiteral("sheet:WaitingProcessWindowController")), 0);
    WindowManager::sharedInstance().removeDisableView();
    EXPECT_EQ(count(QStringLiteral("sheet:WaitingProcessWindowController")), 1);
    ASSERT_TRUE(commands()->waitingSheet());
    WindowManager::sharedInstance().closeSheet();
    ASSERT_TRUE(finished.wait(5000));
    QTest::qWait(50);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(busy.count(), 2);
    EXPECT_FALSE(WindowManager::sharedInstance().isAppInBatch());
    EXPECT_EQ(count(QStringLiteral("closeSheet:WaitingProcessWindowController=1")), 1);
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(bank->itemCount(), 3);
}

// Drops, as the views receive them: the grid takes outside files as a copy and reorders its own cards dropped
// before a card; the lists take files above a row only; nothing during a search or from a web address. A file
// dropped on an empty category lands at its start.
TEST_F(ItemListCommandsTest, DropTable) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"), 1);
    const ItemICPtr a = makeItem(bank, QStringLiteral("A"), 1);
    const ItemICPtr b = makeItem(bank, QStringLiteral("B"), 2);
    show(bank);
    QListView* grid = list_->gridView();
    grid->doItemsLayout();
    const QRect first = grid->visualRect(list_->model()->index(0, 0));
    const QPoint onCard = first.center();
    const QPoint beforeCard(first.left() + 2, first.center().y());

    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(makeFile(QStringLiteral("photo.png")))});
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.com/photo.png"))});
    std::unique_ptr<QMimeData> own(ItemListPasteboard::mimeDataForItems({b}));
    const auto offer = [this](QAbstractItemView* target, const QMimeData* data, QPoint point) {
        QDragMoveEvent move(point, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        move.ignore();
        EXPECT_TRUE(commands()->handleDrag(target, &move));
        return move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
    };
    struct Case {
        const char* name;
        int mode;
        const QMimeData* data;
        bool searching;
        bool onRow;
        Qt::DropAction expected;
    };
    for (const Case& c : {Case{"grid file on card", 0, &file, false, true, Qt::CopyAction},
                          Case{"grid own card before", 0, own.get(), false, false, Qt::MoveAction},
                          Case{"grid own card onto", 0, own.get(), false, true, Qt::IgnoreAction},
                          Case{"grid web address", 0, &web, false, false, Qt::IgnoreAction},
                          Case{"grid while searching", 0, &file, true, false, Qt::IgnoreAction},
                          Case{"list file above", 1, &file, false, false, Qt::CopyAction},
                          Case{"list file onto", 1, &file, false, true, Qt::IgnoreAction},
                          Case{"list own card", 1, own.get(), false, false, Qt::IgnoreAction},
                          Case{"list while searching", 1, &file, true, false, Qt::IgnoreAction}}) {
        CurrentCategoryManager::sharedInstance().setViewMode(c.mode);
        CurrentCategoryManager::sharedInstance().setCurrentSearchingCriteria(c.searching ? QStringLiteral("a")
                                                                                         : QString());
        QAbstractItemView* view = c.mode == 0 ? static_cast<QAbstractItemView*>(grid) : list_->listView();
        view->doItemsLayout();
        QPoint point;
        if (c.mode == 0) {
            point = c.onRow ? onCard : beforeCard;
        } else {
            const QRect row = view->visualRect(list_->model()->index(0, 0));
            point = c.onRow ? row.center() : QPoint(row.center().x(), row.top() + 1);
        }
        EXPECT_EQ(offer(view, c.data, point), c.expected) << c.name;
    }
    CurrentCategoryManager::sharedInstance().setCurrentSearchingCriteria(QString());
    CurrentCategoryManager::sharedInstance().setViewMode(0);

    // A saved view refuses in the lists; an empty category takes a file on its overlay, at the start.
    const CatICPtr all = CategoryInteractionController::CatICNewinMoc(moc_, 9.0);
    (void)all->coreDataCategory()->setValue(QStringLiteral("is_smartview"), true);
    (void)all->coreDataCategory()->setValue(QStringLiteral("smartview_type"), 2);
    show(all);
    CurrentCategoryManager::sharedInstance().setViewMode(1);
    list_->listView()->doItemsLayout();
    const QRect row = list_->listView()->visualRect(list_->model()->index(0, 0));
    EXPECT_EQ(offer(list_->listView(), &file, QPoint(row.center().x(), row.top() + 1)), Qt::IgnoreAction);
    CurrentCategoryManager::sharedInstance().setViewMode(0);
    const CatICPtr empty = makeCategory(QStringLiteral("Empty"), 3);
    show(empty);
    ASSERT_FALSE(list_->overlay()->message().isEmpty());
    EXPECT_EQ(offer(nullptr, &web, QPoint(10, 10)), Qt::IgnoreAction);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &file, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(commands()->handleDrag(nullptr, &drop));
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(titles(), QStringList{QStringLiteral("photo")});
    (void)a;
}

// Cards dragged within the grid and dropped before a card take their place there, in the order dragged.
TEST_F(ItemListCommandsTest, ReorderTable) {
    struct Case {
        QStringList dragged;
        int before; // drop before this card; 4 is after the last
        QStringList expected;
    };
    const QStringList names{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
    for (const Case& c :
         {Case{{QStringLiteral("D")}, 0, {"D", "A", "B", "C"}}, Case{{QStringLiteral("A")}, 2, {"B", "A", "C", "D"}},
          Case{{QStringLiteral("A")}, 4, {"B", "C", "D", "A"}},
          Case{{QStringLiteral("B"), QStringLiteral("D")}, 1, {"A", "B", "D", "C"}}}) {
        const CatICPtr category = makeCategory(QStringLiteral("Order"), 1);
        QHash<QString, ItemICPtr> byName;
        for (int i = 0; i < names.size(); ++i)
            byName.insert(names[i], makeItem(category, names[i], i + 1));
        show(category);
        QListView* grid = list_->gridView();
        grid->doItemsLayout();
        QList<ItemICPtr> dragged;
        for (const QString& name : c.dragged)
            dragged << byName.value(name);
        std::unique_ptr<QMimeData> payload(ItemListPasteboard::mimeDataForItems(dragged));
        const int rows = list_->model()->rowCount();
        const QRect cell = grid->visualRect(list_->model()->index(qMin(c.before, rows - 1), 0));
        const QPoint point =
            c.before < rows ? QPoint(cell.left() + 2, cell.center().y()) : QPoint(cell.right() - 2, cell.center().y());
        QDropEvent drop(point, Qt::MoveAction, payload.get(), Qt::LeftButton, Qt::NoModifier);
        drop.setDropAction(Qt::IgnoreAction);
        EXPECT_TRUE(commands()->handleDrag(grid, &drop));
        EXPECT_EQ(drop.dropAction(), Qt::MoveAction) << c.dragged.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(titles(), c.expected) << c.dragged.join(QLatin1Char(',')).toStdString() << " before " << c.before;
    }
}

// Files written for the selected items into a folder keep their own name, then " - Copy" before the extension as
// often as needed; a name made of path parts keeps only its last part, and nothing lands outside the folder.
TEST_F(ItemListCommandsTest, ExportNamesCopyTwice) {
    const CatICPtr photos = makeCategory(QStringLiteral("Photos"), 1);
    std::optional<bool> imported;
    photos->importFiles({makeFile(QStringLiteral("red.png"))}, 0,
                        [&imported](bool ok, const QString&) { imported = ok; });
    ASSERT_EQ(imported, std::optional<bool>(true));
    show(photos);
    const ItemICPtr item = list_->model()->itemAt(0);
    ASSERT_TRUE(item);
    QTemporaryDir target;
    QStringList names;
    for (int i = 0; i < 3; ++i)
        names += commands()->namesOfPromisedFilesDroppedAtDestination(target.path(), {item});
    EXPECT_EQ(names, (QStringList{QStringLiteral("red.png"), QStringLiteral("red - Copy.png"),
                                  QStringLiteral("red - Copy - Copy.png")}));
    QDir sub(target.path());
    ASSERT_TRUE(sub.mkpath(QStringLiteral("inner/deeper")));
    (void)item->setFileName(QStringLiteral("../../evil.png"));
    EXPECT_EQ(
        commands()->namesOfPromisedFilesDroppedAtDestination(sub.filePath(QStringLiteral("inner/deeper")), {item}),
        QStringList{QStringLiteral("evil.png")});
    EXPECT_FALSE(QFile::exists(sub.filePath(QStringLiteral("evil.png"))));
    EXPECT_TRUE(QFile::exists(sub.filePath(QStringLiteral("inner/deeper/evil.png"))));
    // No clear copy stays in the temporary folder after the export.
    EXPECT_TRUE(QDir(item->temporaryDirectory()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

// Share: the selection goes to the sharing sheet under the size limit. CSV export: a failed write says so, and
// the dimming is removed on every road.
TEST_F(ItemListCommandsTest, ShareAndCsvReportTheirRealResult) {
    auto sharing = std::make_shared<RecordingSharing>();
    SharingServices::setInstance(sharing);
    auto csv = std::make_shared<FailingCsv>();
    BackupServices::setInstance(csv);
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"), 1);
    const ItemICPtr a = makeItem(bank, QStringLiteral("A"), 1);
    show(bank);
    auto& center = NotificationCenter::defaultCenter();
    center.post(Notifications::shareSelectedItems);
    EXPECT_TRUE(sharing->shared.isEmpty());
    list_->selectItems({a});
    center.post(Notifications::shareSelectedItems);
    ASSERT_EQ(sharing->shared.size(), 1);
    EXPECT_EQ(sharing->shared.first()->itemID(), a->itemID());

    // The panel is a real widget, shown as a sheet by the window manager's own presenter.
    WindowManager& manager = WindowManager::sharedInstance();
    auto widgets = std::make_shared<WidgetModalPresenter>(manager);
    manager.setPresenter(widgets);
    for (bool accept : {false, true}) {
        center.post(Notifications::exportCSV, false);
        auto* panel = qobject_cast<QFileDialog*>(manager.sheet());
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->objectName(), QStringLiteral("csvExportPanel"));
        EXPECT_TRUE(panel->isVisible());
        EXPECT_TRUE(manager.isMasked());
        EXPECT_TRUE(panel->selectedFiles().value(0).endsWith(QStringLiteral("quiVern_(1_items).csv")));
        if (accept) {
            panel->selectFile(home_->filePath(QStringLiteral("out.csv")));
            static_cast<QDialog*>(panel)->accept();
            // The failure is told with its reason; once read, nothing dims the window any more.
            AlertDialog* alert = widgets->currentAlert();
            ASSERT_TRUE(alert);
            QStringList texts;
            for (const QLabel* label : alert->findChildren<QLabel*>())
                texts << label->text();
            EXPECT_TRUE(texts.contains(QStringLiteral("An error occurred during the CSV export!")))
                << texts.join('|').toStdString();
            EXPECT_TRUE(texts.contains(QStringLiteral("The CSV file could not be written: No space left on device")))
                << texts.join('|').toStdString();
            alert->press(0);
        } else {
            panel->reject();
        }
        EXPECT_EQ(manager.sheet(), nullptr);
        EXPECT_FALSE(manager.isMasked()) << accept;
        EXPECT_EQ(csv->exports, accept ? 1 : 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(csv->path.endsWith(QStringLiteral("out.csv")));
}

// The right-click menu: Copy, Share and Delete need a selection, Paste something to paste; an entry only posts its
// command. Titles and glyphs follow the command.
TEST_F(ItemListCommandsTest, ContextMenuAndTitles) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"), 1);
    const ItemICPtr a = makeItem(bank, QStringLiteral("A"), 1);
    show(bank);
    QMenu* menu = commands()->contextMenu();
    ContextualItemMenuManager& manager = ContextualItemMenuManager::sharedInstance();
    const auto enabled = [&] {
        manager.validateMenu(menu);
        QStringList on;
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && action->isEnabled() && action->objectName().endsWith(u"SelectedItems"))
                on << action->text();
        return on;
    };
    EXPECT_TRUE(enabled().isEmpty());
    list_->selectItems({a});
    EXPECT_EQ(enabled(), (QStringList{QStringLiteral("Copy"), QStringLiteral("Share"), QStringLiteral("Delete")}));
    commands()->copy();
    EXPECT_EQ(enabled(), (QStringList{QStringLiteral("Copy"), QStringLiteral("Paste"), QStringLiteral("Share"),
                                      QStringLiteral("Delete")}));

    QStringList posted;
    std::vector<NotificationObserver> observers;
    for (const QString& name : {Notifications::copySelectedItems, Notifications::deleteSelectedItems})
        observers.push_back(NotificationCenter::defaultCenter().addObserver(
            name, [&posted, name](const Notification& note) { posted << name + (note.object.isValid() ? "+" : ""); }));
    for (QAction* action : menu->actions())
        if (action->objectName() == u"deleteSelectedItems")
            action->trigger();
    EXPECT_EQ(posted, QStringList{Notifications::deleteSelectedItems});
    EXPECT_EQ(presenter_->lastAlert.title, QStringLiteral("Delete the card"));

    QAction plus(QStringLiteral("Whatever the layout said"));
    plus.setObjectName(QStringLiteral("newCategoryLocal"));
    MenuIconFont::translate(&plus);
    EXPECT_EQ(plus.text(), QStringLiteral("New Category"));
    EXPECT_FALSE(plus.icon().isNull());
    QAction other(QStringLiteral("Reveal"));
    other.setObjectName(QStringLiteral("somethingElse"));
    MenuIconFont::translate(&other);
    EXPECT_EQ(other.text(), QStringLiteral("Reveal"));
    EXPECT_TRUE(other.icon().isNull());
    QAction all;
    all.setObjectName(QStringLiteral("selectAllItems"));
    MenuIconFont::translate(&all);
    EXPECT_EQ(all.text(), QStringLiteral("Select All"));
    EXPECT_TRUE(all.icon().isNull());
    EXPECT_EQ(MenuIconFont::titleWithText(QStringLiteral("Select All"), QStringLiteral("icon-selectAll")),
              QStringLiteral("Select All"));
}

// Space opens and closes the preview of the selection (nothing without one); Escape in the grid ends a search. At
// lock the preview closes and our items leave the clipboard, while what others put there stays.
TEST_F(ItemListCommandsTest, PreviewKeysAndLock) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"), 1);
    const ItemICPtr a = makeItem(bank, QStringLiteral("A"), 1);
    show(bank);
    QListView* grid = list_->gridView();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_FALSE(commands()->previewDialog());
    list_->selectItems({a});
    QTest::keyClick(grid, Qt::Key_Space);
    ASSERT_TRUE(commands()->previewDialog());
    EXPECT_TRUE(commands()->previewDialog()->isVisible());
    EXPECT_EQ(commands()->previewDialog()->titleLabel()->text(), QStringLiteral("A"));
    QTest::keyClick(grid, Qt::Key_Space);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(commands()->previewDialog() && commands()->previewDialog()->isVisible());

    CurrentCategoryManager::sharedInstance().setCurrentSearchingCriteria(QStringLiteral("A"));
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_TRUE(CurrentCategoryManager::sharedInstance().currentSearchingCriteria().isEmpty());

    // Ending the search shows the category's items again, without a selection.
    list_->selectItems({a});
    commands()->togglePreview();
    commands()->copy();
    ASSERT_TRUE(QGuiApplication::clipboard()->mimeData());
    auto* mixed = new QMimeData;
    for (const QString& format : QGuiApplication::clipboard()->mimeData()->formats())
        mixed->setData(format, QGuiApplication::clipboard()->mimeData()->data(format));
    mixed->setText(QStringLiteral("kept"));
    QGuiApplication::clipboard()->setMimeData(mixed);
    (void)AuthenticationManagement::logOut();
    const QMimeData* after = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(after);
    EXPECT_FALSE(ItemListPasteboard::carriesItems(after));
    EXPECT_EQ(after->text(), QStringLiteral("kept"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(commands()->previewDialog() && commands()->previewDialog()->isVisible());
}

} // namespace
