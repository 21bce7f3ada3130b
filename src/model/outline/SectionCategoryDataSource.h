#pragma once

#include "model/outline/SectionCategoryInteractionController.h"

#include <QList>
#include <QMap>
#include <QStringList>

#include <memory>

class ManagedObjectContext;

// The sections of the category outline in the user's order ("SectionCatOrder" in the user defaults) and which of
// them are visible: the user's categories, or the decoy safe's while it is open, and the smart views.
class SectionCategoryDataSource {
public:
    // A data source loaded at once; with `noSearchView` the smart-view section is left out.
    [[nodiscard]] static std::shared_ptr<SectionCategoryDataSource>
    SectionCategoryDataSourceWithNoSearchView(bool noSearchView);

    void reloadModelData();
    [[nodiscard]] bool noSearchOption() const { return noSearchOption_; }
    [[nodiscard]] const QList<SectionICPtr>& sectionICs() const { return sectionList_; }
    // Section key -> that section's categories, for every listed section.
    [[nodiscard]] const QMap<QString, QList<std::shared_ptr<CategoryInteractionController>>>&
    categoryListBySection() const {
        return categoryListBySection_;
    }
    [[nodiscard]] static QList<SectionICPtr> DEPRECATED_visbleSections();
    [[nodiscard]] static QList<SectionICPtr> DEPRECATED_visibleSectionsWithNoSearchView();

    // The section keys in user order. With nothing stored, the default list is stored first; a stored list of
    // another length than the default one is answered upgraded, without storing it.
    [[nodiscard]] static QStringList fullSectionList();
    // "CatSectionConfigDB", "CatSectionLocalName", "CatSectionFakeName", "CatSectionSearchViews".
    [[nodiscard]] static QStringList defaultSection();
    // The keys with every missing default key appended (default order) and every unknown key removed.
    [[nodiscard]] static QStringList upgradeCurrentSectionListFromArray(const QStringList& keys);
    // The keys the outline shows, in their order.
    [[nodiscard]] static QStringList filterVisibleSection(const QStringList& keys);
    [[nodiscard]] static QList<SectionICPtr> visibleSections();
    [[nodiscard]] static QList<SectionICPtr> visibleSectionsWithNoSearchView();
    // The stored list; with none stored, the three keys without the decoy section, which it stores.
    [[nodiscard]] static QStringList getSectionListOrder();
    [[nodiscard]] static int indexOfSectionName(const QString& key, const QStringList& keys);
    // Moves a key onto the place of another (after it when moving down, before it when moving up) and stores the
    // list; nothing changes when either key is unknown.
    static void changeOrderFromSection(const QString& movedKey, const QString& targetKey);
    // The section of the local, templates or decoy context; nothing for any other.
    [[nodiscard]] static SectionICPtr sectionForContext(const std::shared_ptr<ManagedObjectContext>& moc);

private:
    bool noSearchOption_ = false;
    QList<SectionICPtr> sectionList_;
    QMap<QString, QList<std::shared_ptr<CategoryInteractionController>>> categoryListBySection_;
};
