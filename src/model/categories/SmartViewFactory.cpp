/*
 * Creates the built-in smart views as records of the smart-views context. Each public creator only
 * supplies a row of constants, and one shared helper turns the row into a category, saves it and
 * writes its information file. The upgrade step calls four of the creators in order and then sets
 * a flag in the user defaults that stops later runs.
 */
#include "model/categories/SmartViewFactory.h"

#include "model/categories/CategoryInteractionController.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "store/stores/ContextManagement.h"
#include "store/resources/LocaleManager.h"
#include "store/upgrades/UpgradeManager.h"

namespace {

struct BuiltInView {
    double position;
    const char* fixedID; // nullptr: a new identifier
    const char* name;
    const char* icon;
    int type;
    const char* searchText;
};

// Returns null only when no category could be created. A failed save or a failed information file
// is just logged, and the category is still returned.
CatICPtr createSmartView(const BuiltInView& view) {
    const CatICPtr category = CategoryInteractionController::CatICNewinMoc(
        ContextManagement::sharedInstance().userSmartViewsManagedObjectContext(), view.position);
    if (!category) {
        QV_WARN(QStringLiteral("The smart-views store is not available: %1 not created").arg(view.name));
        return nullptr;
    }
    const ManagedObjectPtr& record = category->coreDataCategory();
    // Replaces the identifier before the save below, so the fixed one is what gets committed.
    if (view.fixedID)
        (void)record->setValue(QStringLiteral("categoryId"), QString::fromLatin1(view.fixedID));
    // The English name from the row serves as the translation key; the category gets the
    // translated name of the language in use at creation.
    category->setName(LocaleManager::translate(QString::fromLatin1(view.name)));
    category->setDescription(QString());
    category->setIcon(QString::fromLatin1(view.icon));
    (void)record->setValue(QStringLiteral("is_smartview"), true);
    (void)record->setValue(QStringLiteral("smartview_type"), view.type);
    (void)record->setValue(QStringLiteral("search_text"), QString::fromLatin1(view.searchText));
    category->changesOccuredImpactingCatContent(false);
    if (!category->commitChangesWithChangeNotification(false))
        QV_WARN(QStringLiteral("The smart view %1 could not be saved").arg(view.name));
    if (!category->saveCatFile())
        QV_WARN(QStringLiteral("The information file of the smart view %1 was not written").arg(view.name));
    return category;
}

} // namespace

CatICPtr SmartViewFactory::createSmartViewFavorite() {
    return createSmartView({0, "FAVORITECAT", "Favorites", "IconCategory_Favorites.png",
                            CategoryInteractionController::Favorites, "favorite:yes"});
}

CatICPtr SmartViewFactory::createSmartViewAll() {
    return createSmartView(
        {1, "ALLCARDS", "All", "IconCategory_Box.png", CategoryInteractionController::AllItems, "*"});
}

CatICPtr SmartViewFactory::createSmartViewPDF() {
    return createSmartView(
        {2, nullptr, "PDFs", "IconCategory_BlueNotePad.png", CategoryInteractionController::SavedSearch, "kind:pdf"});
}

CatICPtr SmartViewFactory::createSmartViewImages() {
    return createSmartView({3, nullptr, "Pictures", "IconCategory_Photos.png",
                            CategoryInteractionController::SavedSearch, "kind:picture"});
}

// Not part of the upgrade below; it uses the same position, 3, as Pictures.
CatICPtr SmartViewFactory::createSmartViewScancard() {
    return createSmartView({3, nullptr, "Scanned cards", "IconCategory_Camera.png",
                            CategoryInteractionController::SavedSearch, "kind:scancard"});
}

void SmartViewFactory::upgradeHardCodedSmartViewsToDynamicSmartViewsIfNecessary() {
    UserDefaults& defaults = UserDefaults::sharedInstance();
    if (defaults.boolForKey(UpgradeManager::smartViewsUpgrade, false))
        return;
    createSmartViewFavorite();
    createSmartViewAll();
    createSmartViewPDF();
    createSmartViewImages();
    // Written after the four creations, so a run cut short before this point is repeated in full
    // next time.
    defaults.setValue(UpgradeManager::smartViewsUpgrade, true);
}
