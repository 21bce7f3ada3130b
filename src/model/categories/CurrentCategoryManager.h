#pragma once

#include "model/outline/SectionCategoryInteractionController.h"

#include <QObject>
#include <QString>

#include <memory>

class CategoryInteractionController;

// Selection state of the browser: outline section, category or smart view, search text and list display mode.
// Section and category persist in the user defaults ("CatSectionLastOpen", "CategoryIdLastOpen"; the decoy safe
// adds a "Fake" suffix to both names) and are put back after unlocking and after every change of the stores.
// Main thread only.
class CurrentCategoryManager : public QObject {
    Q_OBJECT
public:
    using CatICPtr = std::shared_ptr<CategoryInteractionController>;

    CurrentCategoryManager();
    ~CurrentCategoryManager() override;

    static CurrentCategoryManager& sharedInstance();
    // Replaces the shared instance (tests); nullptr makes the next call build a fresh one.
    static void setSharedInstance(std::unique_ptr<CurrentCategoryManager> instance);

    [[nodiscard]] const CatICPtr& currentCategoryIC() const { return currentCategoryIC_; }
    [[nodiscard]] const SectionICPtr& currentSectionIC() const { return currentSectionIC_; }
    [[nodiscard]] QString currentSearchingCriteria() const { return currentSearchingCriteria_; }
    void setCurrentSearchingCriteria(const QString& criteria);

    // Sets category then section on the shared instance. A missing category selects the "nothing selected"
    // placeholder; a missing section selects "CatSectionNotFound".
    static void setCurrentCategoryICInSectionIC(const CatICPtr& category, const SectionICPtr& section);
    // Remembers a category's identifier (removes it when the category has none) and refreshes its
    // synchronisation states; nothing is remembered for no category.
    void setCurrentCategoryIC(const CatICPtr& category);
    // Remembers the section's key; nothing is remembered for no section.
    void setSectionIC(const SectionICPtr& section);
    // Sets the section without remembering it.
    void setCurrentSectionIC(const SectionICPtr& section);

    // "BVDisplayMode": 0 grid, 1 list, 2 extended list; 0 when nothing is stored.
    [[nodiscard]] int viewMode() const;
    void setViewMode(int mode);

    // The section's category with that identifier; else, with `withDefault`, its first category; else nothing.
    [[nodiscard]] static CatICPtr categoryInSection(const SectionICPtr& section, const QString& categoryId,
                                                    bool withDefault);
    [[nodiscard]] static QString defaultCatSection();
    [[nodiscard]] static QString getLastCategoryIDOpen();
    [[nodiscard]] static QString getLasSectionOpen();
    [[nodiscard]] static QString lastSectionOpenKey();

    // The remembered section and category; else the first section with a category (that section's first
    // category); else the placeholder in "CatSectionNotFound".
    void restoreLastCurrentState();
    // Forgets the current category and section, then restores them.
    void resetCache();
    // The first category of the local store becomes current; the section stays.
    void selectTheFirstCatICInLocalContext();

signals:
    void currentCategoryICChanged();
    void currentSectionICChanged();
    void currentSearchingCriteriaChanged();
    void viewModeChanged();

private:
    CatICPtr currentCategoryIC_;
    SectionICPtr currentSectionIC_;
    QString currentSearchingCriteria_;
};
