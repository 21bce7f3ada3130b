#include "ScreenshotScene.h"

#include "browser/BrowserServicesProvider.h"
#include "browser/outline/CategoryDetailWindowController.h"
#include "browser/outline/RootContentController.h"
#include "model/categories/CategoryInteractionController.h"
#include "model/categories/CurrentCategoryManager.h"
#include "model/outline/SectionCategoryInteractionController.h"
#include "shell/door/DoorContainerController.h"
#include "shell/logic/WindowManager.h"
#include "shell/main/MainWindowController.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"

#include <QToolButton>

namespace screenshots {
namespace {

// A category of the fixture safe's local store, shown selected in the outline, in the category editor.
// The scenes of one run share the fixture safe: the category a previous scene made is used again, so that the
// outline never shows it twice.
CatICPtr holidaysCategory() {
    const ContextObjectPtr store = ContextObjectFactory::fileContextDefault();
    const QString name = QStringLiteral("Holidays");
    for (const CatICPtr& existing : CategoryInteractionController::categoryICsFromCatIDs(
             CategoryInteractionController::categoryIdsInContext(store), store)) {
        if (existing && existing->localizedName() == name)
            return existing;
    }
    const auto moc = ContextManagement::sharedInstance().managedObjectContextForType(store, true);
    const CatICPtr category = CategoryInteractionController::CatICNewinMoc(moc, 40.0);
    category->setName(name);
    category->setDescription(QStringLiteral("Flights, hotels and rail passes"));
    category->setIcon(QStringLiteral("IconCategory_Box.png"));
    (void)category->commitChangesWithChangeNotification(false);
    return category;
}

CategoryDetailWindowController* editCategory(Scene& scene) {
    const CatICPtr category = holidaysCategory();
    auto services = std::dynamic_pointer_cast<BrowserServicesProvider>(BrowserServices::instance());
    RootContentController* outline = services ? services->outline() : nullptr;
    if (!outline)
        return nullptr;
    CurrentCategoryManager::setCurrentCategoryICInSectionIC(
        category, SectionCategoryInteractionController::SectionCategoryInteractionControllerWithSectionKey(
                      SectionCategoryInteractionController::CatSectionLocalName));
    outline->refreshData();
    settle();
    outline->editCategory(category);
    settle();
    auto* editor = outline->categoryEditor();
    if (editor) {
        // Where the picture draws the sheet, so that a popover opened from it stands at its anchor.
        editor->move(scene.window().mapToGlobal(
            QPoint((scene.window().width() - editor->width()) / 2, scene.window().door()->y())));
        settle();
    }
    return editor;
}

const Register categoryEditorStates({
    {QStringLiteral("category-editor"), [](Scene& scene) { (void)editCategory(scene); }},
    {QStringLiteral("category-icons"),
     [](Scene& scene) {
         if (CategoryDetailWindowController* editor = editCategory(scene)) {
             editor->iconButtonPressed();
             settle();
         }
     }},
});

} // namespace
} // namespace screenshots
