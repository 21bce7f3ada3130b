#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class CategoryInteractionController;
class ContextObject;
class ManagedObjectContext;

// One section of the category outline, named by its section key: the user's categories, the decoy safe's, the
// smart views, and two sections never shown (the templates store and a test store). It holds nothing but its key;
// its collapsed state lives in the user defaults under "isSectionCollasped-<key>".
class SectionCategoryInteractionController {
public:
    static inline const QString CatSectionLocalName = QStringLiteral("CatSectionLocalName");
    static inline const QString CatSectionFakeName = QStringLiteral("CatSectionFakeName");
    static inline const QString CatSectionConfigDB = QStringLiteral("CatSectionConfigDB");
    static inline const QString CatSectionTest = QStringLiteral("CatSectionTest");
    static inline const QString CatSectionSearchViews = QStringLiteral("CatSectionSearchViews");
    static inline const QString CatSectionNotFound = QStringLiteral("CatSectionNotFound");

    // Nothing for an empty key.
    [[nodiscard]] static std::shared_ptr<SectionCategoryInteractionController>
    SectionCategoryInteractionControllerWithSectionKey(const QString& sectionKey);
    explicit SectionCategoryInteractionController(QString sectionKey);

    [[nodiscard]] QString sectionKey() const { return sectionKey_; }
    [[nodiscard]] bool isSmartView() const { return sectionKey_ == CatSectionSearchViews; }
    [[nodiscard]] bool isEqual(const SectionCategoryInteractionController& other) const {
        return sectionKey_ == other.sectionKey_;
    }
    // Its key is the key of the first visible section.
    [[nodiscard]] bool isFirstSection() const;

    // The context of the local, decoy, templates or test section (the local one shows the decoy store's while the
    // decoy safe is open); nothing for the others. `fileContext` is the store owning it.
    [[nodiscard]] std::shared_ptr<ManagedObjectContext> manageObjectContext() const;
    [[nodiscard]] std::shared_ptr<ContextObject> fileContext() const;

    // The section's categories, queried again on every call: the smart views, or the categories of every user
    // store, in repaired order; any other section the categories of its context in stored order.
    [[nodiscard]] QList<std::shared_ptr<CategoryInteractionController>> categorieICs() const;
    // The category controllers of a context in stored order (order, then identifier), smart views left out on
    // request; empty without a context.
    [[nodiscard]] static QList<std::shared_ptr<CategoryInteractionController>>
    categoryICsOfContext(const std::shared_ptr<ManagedObjectContext>& moc, bool withoutSmartViews);
    [[nodiscard]] int categoryICCount() const;
    [[nodiscard]] qint64 totalNumberOfCard() const;
    // The bytes of every category's files, and that size as text.
    [[nodiscard]] qint64 fileSize() const;
    [[nodiscard]] QString localizedTotalSize() const;
    // Deletes the category, saving the database and handing the removal over to synchronisation, when the section
    // holds a category with its identifier; false otherwise or when the deletion failed.
    bool deleteCategoryIC(const std::shared_ptr<CategoryInteractionController>& category) const;
    // "<title> (<n> categories,<m> cards)".
    [[nodiscard]] QString description() const;

    // Sorts the categories by order and repairs zero and equal orders (the records are changed, not saved).
    static QList<std::shared_ptr<CategoryInteractionController>>
    sortAndUpdateOrderOfCategoryArray(QList<std::shared_ptr<CategoryInteractionController>> categories);
    // Moves one category inside the section and saves it with its files; false for an index outside the list.
    bool moveCategoryICFromIndex(int from, int to) const;
    // A new category after the last one of the section, not saved; nothing without a context.
    [[nodiscard]] std::shared_ptr<CategoryInteractionController> createNewCategory() const;
    // The category to select next to the given one: the next, or the previous for the last; nothing when it is
    // alone or not in the section.
    [[nodiscard]] std::shared_ptr<CategoryInteractionController>
    closestCategoryFromCategoryIC(const std::shared_ptr<CategoryInteractionController>& category) const;
    // When the category goes away: the first neighbour found in the visible sections, else the favourites smart
    // view, and the section that holds it (the smart-view section when none does).
    [[nodiscard]] static std::shared_ptr<CategoryInteractionController>
    closestCategoryFromCategoryICorFavorite(const std::shared_ptr<CategoryInteractionController>& category);
    [[nodiscard]] static std::shared_ptr<SectionCategoryInteractionController>
    closestSectionContainingCategoryICorFavorite(const std::shared_ptr<CategoryInteractionController>& category);

    // Title, pictures and glyph of the section; a key outside the known sections has none.
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString icon() const;
    [[nodiscard]] static QString iconLocal() { return QStringLiteral("IconSectionCategory_iPad.png"); }
    // The icon with ".png" replaced by "-dark.png".
    [[nodiscard]] QString darkIcon() const;
    [[nodiscard]] QString iconForIcoMoon() const;
    // The glyph, two blanks and the title.
    [[nodiscard]] QString titleWithIcon() const;
    // "<n> categories,<m> cards", translated.
    [[nodiscard]] static QString nbCategoryNbItem(int categoryCount, qint64 cardCount);

    [[nodiscard]] bool isCollapsed() const;
    void setCollapsed(bool collapsed);

    // The order repair of a section's categories, on their orders sorted ascending: zero orders get half the first
    // non-zero order (0.5 when all are zero), then each order equal to the next one moves to the middle of its
    // previous neighbour (0 for the first) and the next one. Answers the new orders, same positions.
    [[nodiscard]] static QList<double> repairedOrders(QList<double> sortedOrders);
    // The middle of two neighbours: 0 stands for no previous one, the largest order plus 1 for no next one.
    [[nodiscard]] static double orderBetween(std::optional<double> previous, std::optional<double> next,
                                             double largestOrder);
    // The index to select next to the one at `index` of `count` entries: the next one, or the previous one for the
    // last entry; nothing when it is alone or outside the list.
    [[nodiscard]] static std::optional<int> closestIndex(int count, int index);

private:
    QString sectionKey_;
};

using SectionICPtr = std::shared_ptr<SectionCategoryInteractionController>;
