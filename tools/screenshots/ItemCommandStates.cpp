/*
 * Registers pictures of an empty category, the preview dialog and the export panels, with the
 * warning of a failed export. Two sample categories in the local store serve them, an empty one
 * and one with two drawn pictures, each kept in a static so that it is made once. A scene shows
 * its category through showCategory, selects items where it needs them, and then triggers a
 * command of the list or posts the CSV export notification. Where a missing step would give a
 * misleading picture, a SceneError is thrown instead.
 */
#include "ScreenshotScene.h"

#include "backup/ui/AutomatedBackupServices.h"
#include "browser/BrowserServicesProvider.h"
#include "browser/list/ItemListCommands.h"
#include "browser/list/ItemListModel.h"
#include "browser/list/ItemPreviewDialog.h"
#include "browser/list/MainContentViewController.h"
#include "browser/outline/RootContentController.h"
#include "model/categories/CategoryInteractionController.h"
#include "model/categories/CurrentCategoryManager.h"
#include "model/items/ItemInterationController.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "shell/logic/WindowManager.h"
#include "store/passcodes/CategoryPasswordController.h"
#include "store/records/ManagedObjectContext.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QItemSelectionModel>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeView>

namespace screenshots {
namespace {

using CatICPtr = std::shared_ptr<CategoryInteractionController>;

// The same file context that fillCategory in FieldActionStates.cpp writes to, so the samples of
// both files lie side by side in one store and need different names.
std::shared_ptr<ManagedObjectContext> localStore() {
    return ContextManagement::sharedInstance().managedObjectContextForType(ContextObjectFactory::fileContextDefault(),
                                                                           true);
}

// Makes a new category on every call, even for a name already used, so callers keep the result in
// a static. The name is set before the commit because showCategory later finds the category by it.
CatICPtr makeCategory(const QString& name, double order) {
    CatICPtr made = CategoryInteractionController::CatICNewinMoc(localStore(), order);
    made->setName(name);
    (void)made->commitChangesWithChangeNotification(false);
    return made;
}

// A picture document made from a drawn image, as a file dropped on the list would be.
void importPicture(const CatICPtr& category, const QString& name) {
    // QTemporaryDir deletes its folder when it is destroyed. Being static, it keeps the drawn
    // files on disk after this function returns, and both pictures share it.
    static QTemporaryDir folder;
    // A new QImage has undefined pixels; the sky below is painted over the whole rectangle first,
    // so none of them remain.
    QImage picture(900, 600, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient sky(0, 0, 0, 600);
    sky.setColorAt(0, QColor(92, 140, 196));
    sky.setColorAt(1, QColor(214, 228, 240));
    painter.fillRect(picture.rect(), sky);
    painter.setBrush(QColor(70, 110, 70));
    painter.setPen(Qt::NoPen);
    // The hills are ellipses centred below the lower edge, of which only the caps show: 760 - 330
    // puts the top of this one at y = 430 of 600, and 800 - 330 puts the next at 470.
    painter.drawEllipse(QPointF(250, 760), 520, 330);
    painter.setBrush(QColor(50, 90, 55));
    painter.drawEllipse(QPointF(760, 800), 480, 330);
    painter.setBrush(QColor(250, 226, 140));
    painter.drawEllipse(QPointF(700, 150), 60, 60);
    // Painting has to be finished before the image is saved.
    painter.end();
    // QImage::save is given no format and takes it from the suffix, so the name must end in one
    // such as .png.
    const QString path = QDir(folder.path()).filePath(name);
    (void)picture.save(path);
    // The result is not looked at here; showFirstPictureChosen notices a failed import by the
    // empty list.
    category->importFiles({path}, 0, [](bool, const QString&) {});
}

// Two pictures, made once per run.
CatICPtr picturesCategory() {
    static const CatICPtr photos = [] {
        const CatICPtr made = makeCategory(QStringLiteral("Photos"), 21);
        importPicture(made, QStringLiteral("Lake view.png"));
        importPicture(made, QStringLiteral("Hills.png"));
        return made;
    }();
    return photos;
}

// Selects the category in the outline and returns the item list, or null without browser services.
// Choosing items is left to the caller, unlike the function of the same name in
// FieldActionStates.cpp.
MainContentViewController* showCategory(const CatICPtr& shown) {
    CategoryPasswordController::setCurrentCategoryProvider(
        [] { return CurrentCategoryManager::sharedInstance().currentCategoryIC(); });
    CurrentCategoryManager::sharedInstance().setViewMode(0);
    auto services = std::dynamic_pointer_cast<BrowserServicesProvider>(BrowserServices::instance());
    if (!services || !services->outline())
        return nullptr;
    services->reloadData();
    QTreeView* outline = services->outline()->outlineView();
    QAbstractItemModel* model = outline->model();
    // The outline is searched for the localised name, since rows are compared by their display
    // text. Two categories with the same text cannot be told apart, and the last one would be
    // selected.
    const QString name = shown->localizedName().value_or(QString());
    for (int s = 0; s < model->rowCount(); ++s) {
        const QModelIndex section = model->index(s, 0);
        for (int r = 0; r < model->rowCount(section); ++r) {
            if (model->index(r, 0, section).data().toString() == name)
                outline->selectionModel()->setCurrentIndex(model->index(r, 0, section),
                                                           QItemSelectionModel::ClearAndSelect);
        }
    }
    settle();
    return services->itemList();
}

// The pictures category with its first picture chosen, as the export commands need a selection.
MainContentViewController* showFirstPictureChosen() {
    MainContentViewController* list = showCategory(picturesCategory());
    // Throws rather than returning null, so the export scenes can use the result without a test.
    if (!list || list->model()->rowCount() == 0)
        throw SceneError(QStringLiteral("the pictures were not imported"));
    list->selectItems({list->model()->itemAt(0)});
    return list;
}

const Register itemCommandStates({
    {QStringLiteral("empty-overlay"),
     [](Scene&) {
         // A category with nothing in it: the overlay says so and takes files dropped on it.
         static const CatICPtr receipts = makeCategory(QStringLiteral("Receipts"), 20);
         showCategory(receipts);
     }},
    {QStringLiteral("preview-dialog"),
     [](Scene&) {
         const CatICPtr photos = picturesCategory();
         MainContentViewController* list = showCategory(photos);
         if (!list || list->model()->rowCount() == 0)
             return;
         list->selectItems({list->model()->itemAt(0), list->model()->itemAt(1)});
         list->commands()->togglePreview();
         // Drawn over the window as the picture of a modal element is.
         if (ItemPreviewDialog* preview = list->commands()->previewDialog()) {
             // Qt applies a changed modality only when the window is shown again, so the dialog is
             // hidden first. The items are set anew from the selection before it reappears.
             preview->hide();
             preview->setWindowModality(Qt::ApplicationModal);
             preview->setItems(list->selectedItems());
             preview->show();
         }
         settle();
     }},
    // The item list's file panels are sheets of the main window, which they dim.
    {QStringLiteral("export-folder-panel"),
     [](Scene&) {
         showFirstPictureChosen()->commands()->exportAction()->trigger();
         settle();
     }},
    {QStringLiteral("csv-export-panel"),
     [](Scene&) {
         showFirstPictureChosen();
         NotificationCenter::defaultCenter().post(Notifications::exportCSV, false);
         settle();
     }},
    // An export whose folder is gone: the warning says why.
    {QStringLiteral("csv-export-failed"),
     [](Scene& scene) {
         // Unlike csv-export-panel, this scene goes past the panel and lets the export run, so the
         // backup services are installed first.
         AutomatedBackupServices::install();
         showFirstPictureChosen();
         NotificationCenter::defaultCenter().post(Notifications::exportCSV, false);
         settle();
         // The cast gives null both when no sheet is open and when the sheet is something other
         // than a file panel.
         auto* panel = qobject_cast<QFileDialog*>(scene.manager().sheet());
         if (!panel)
             throw SceneError(QStringLiteral("the export panel did not open"));
         // The folder goes away (a removed disk) between the choice and the writing.
         QDir home = QDir::home();
         home.mkpath(QStringLiteral("Stick"));
         panel->selectFile(home.filePath(QStringLiteral("Stick/passwords.csv")));
         // The folder must exist while the file is selected and be gone before accept(). rmdir
         // removes only an empty folder, which this one is, as nothing has been written yet.
         home.rmdir(QStringLiteral("Stick"));
         // accept() is protected in QFileDialog but public in QDialog. The call goes through the
         // base class and, being virtual, still runs the file dialog's own version.
         static_cast<QDialog*>(panel)->accept();
         // Polls for the alert for at most 200 rounds of 5 ms, about one second plus the time
         // spent in settle(), and stops as soon as it appears.
         for (int i = 0; i < 200 && !scene.manager().hasAlert(); ++i) {
             QThread::msleep(5);
             settle();
         }
         if (!scene.manager().hasAlert())
             throw SceneError(QStringLiteral("the export did not end"));
     }},
});

} // namespace
} // namespace screenshots
