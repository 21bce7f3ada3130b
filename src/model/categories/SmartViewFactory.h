#pragma once

#include <memory>

class CategoryInteractionController;

// The built-in smart views, rows of the smart-views store: each operation creates one, saves it without change
// notification, writes its information file and answers its controller. Favorites and All carry the fixed
// identifiers "FAVORITECAT" and "ALLCARDS"; the others a new identifier each time.
class SmartViewFactory {
public:
    static std::shared_ptr<CategoryInteractionController> createSmartViewFavorite();
    static std::shared_ptr<CategoryInteractionController> createSmartViewAll();
    static std::shared_ptr<CategoryInteractionController> createSmartViewPDF();
    static std::shared_ptr<CategoryInteractionController> createSmartViewImages();
    static std::shared_ptr<CategoryInteractionController> createSmartViewScancard();

    // Once per installation ("smartViewsUpgrade"): Favorites, All, PDFs and Pictures, in this order, then the flag.
    static void upgradeHardCodedSmartViewsToDynamicSmartViewsIfNecessary();
};
