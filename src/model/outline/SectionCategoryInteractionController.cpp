/*
 * Works out a section's content from its key at the moment of asking, so no category list is
 * cached here and two calls can answer differently. Nearly everything goes through categorieICs:
 * counts, totals, deletion, moves and neighbour searches start from the list it queries. For the
 * local and smart-view sections that query also sorts and repairs the orders, so even a plain read
 * can change records without saving them. A move takes its positions from the same repaired list,
 * then commits and saves the moved category itself. Choosing what to select next falls back from a
 * section's neighbours to the favourites view.
 */
#include "model/outline/SectionCategoryInteractionController.h"

#include "model/categories/CategoryInteractionController.h"
#include "model/outline/SectionCategoryDataSource.h"
#include "model/text/iconFont.h"
#include "platform/UserDefaults.h"
#include "store/files/FileInformation.h"
#include "store/records/ManagedObjectContext.h"
#include "store/resources/LocaleManager.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"

#include <algorithm>

namespace {

// The key is stored in the users' settings, so its spelling has to stay as it is: another one
// would lose each collapsed state saved so far.
QString collapsedKey(const QString& sectionKey) {
    return QStringLiteral("isSectionCollasped-%1").arg(sectionKey);
}

// Compares with isEqual and not by pointer, because the list is queried anew and may hold another
// controller object for the same category. The -1 for an absent category is passed on to
// closestIndex, which answers nothing for it.
qsizetype indexOfCategory(const QList<CatICPtr>& categories, const CatICPtr& category) {
    for (qsizetype i = 0; i < categories.size(); ++i) {
        if (categories[i]->isEqual(category.get()))
            return i;
    }
    return -1;
}

} // namespace

QList<CatICPtr>
SectionCategoryInteractionController::categoryICsOfContext(const std::shared_ptr<ManagedObjectContext>& moc,
                                                           bool withoutSmartViews) {
    QList<CatICPtr> categories;
    if (!moc)
        return categories;
    const auto records = ContextManagement::categoryInManagedContext(moc);
    // A query that gives no list counts as an empty one, so callers can't tell a failed query from
    // a context without categories.
    for (const ManagedObjectPtr& record : records.value_or(QList<ManagedObjectPtr>())) {
        if (withoutSmartViews && record->boolValue(QStringLiteral("is_smartview")))
            continue;
        // A record that yields no controller is dropped, which keeps null pointers out of the
        // list; the callers dereference its entries unchecked.
        if (CatICPtr category = CategoryInteractionController::CategoryInteractionControllerWithCat(record))
            categories << category;
    }
    return categories;
}

SectionICPtr
SectionCategoryInteractionController::SectionCategoryInteractionControllerWithSectionKey(const QString& sectionKey) {
    if (sectionKey.isEmpty())
        return nullptr;
    return std::make_shared<SectionCategoryInteractionController>(sectionKey);
}

SectionCategoryInteractionController::SectionCategoryInteractionController(QString sectionKey)
    : sectionKey_(std::move(sectionKey)) {}

bool SectionCategoryInteractionController::isFirstSection() const {
    // Worked out from the stored order each time, so the answer follows a reordering at once. With
    // no visible section it is false for any key.
    const QStringList visible =
        SectionCategoryDataSource::filterVisibleSection(SectionCategoryDataSource::fullSectionList());
    return !visible.isEmpty() && visible.first() == sectionKey_;
}

// The smart-view section has no single context here and gets null; categorieICs therefore handles
// it before it would come to this method.
std::shared_ptr<ManagedObjectContext> SectionCategoryInteractionController::manageObjectContext() const {
    ContextManagement& registry = ContextManagement::sharedInstance();
    if (sectionKey_ == CatSectionLocalName)
        return registry.userLocalManagedObjectContext();
    if (sectionKey_ == CatSectionFakeName)
        return registry.userFakeLocalManagedObjectContext();
    if (sectionKey_ == CatSectionConfigDB)
        return registry.configManagedObjectContext();
    if (sectionKey_ == CatSectionTest)
        return registry.userTestLocalManagedObjectContext();
    return nullptr;
}

std::shared_ptr<ContextObject> SectionCategoryInteractionController::fileContext() const {
    return ContextManagement::sharedInstance().contextForManagedObjectContext(manageObjectContext());
}

QList<CatICPtr> SectionCategoryInteractionController::categorieICs() const {
    ContextManagement& registry = ContextManagement::sharedInstance();
    if (sectionKey_ == CatSectionSearchViews) {
        return sortAndUpdateOrderOfCategoryArray(categoryICsOfContext(
            registry.managedObjectContextForType(ContextObjectFactory::fileContextSmartViews(), false), false));
    }
    // Several stores can feed this one section. Their categories are joined first and sorted
    // together afterwards, since each store brings its own order numbers and these can collide
    // between stores. Smart views are left out because they have their own section.
    if (sectionKey_ == CatSectionLocalName) {
        QList<CatICPtr> categories;
        for (const ContextObjectPtr& store : registry.userAvailableFileContext())
            categories += categoryICsOfContext(registry.managedObjectContextForType(store, false), true);
        return sortAndUpdateOrderOfCategoryArray(categories);
    }
    // Keys without a context end up here too and give an empty list. These sections keep the order
    // of the query and get no repair.
    return categoryICsOfContext(manageObjectContext(), false);
}

int SectionCategoryInteractionController::categoryICCount() const {
    return static_cast<int>(categorieICs().size());
}

// Runs the category query again, as fileSize does; a caller needing several totals pays for one
// query each.
qint64 SectionCategoryInteractionController::totalNumberOfCard() const {
    qint64 total = 0;
    for (const CatICPtr& category : categorieICs())
        total += category->itemCount();
    return total;
}

qint64 SectionCategoryInteractionController::fileSize() const {
    qint64 total = 0;
    for (const CatICPtr& category : categorieICs())
        total += category->fileSize();
    return total;
}

QString SectionCategoryInteractionController::localizedTotalSize() const {
    return FileInformation::formatSize(fileSize());
}

bool SectionCategoryInteractionController::deleteCategoryIC(const CatICPtr& category) const {
    // A null category and one without an identifier both end as an empty optional, so neither
    // reaches the comparison below, where two missing identifiers would count as equal.
    const std::optional<QString> identifier = category ? category->catID() : std::nullopt;
    if (!identifier)
        return false;
    const QList<CatICPtr> categories = categorieICs();
    const bool held = std::any_of(categories.begin(), categories.end(),
                                  [&](const CatICPtr& other) { return other->catID() == identifier; });
    // The membership test comes first, so a category of another section is never deleted through
    // this one. The deletion runs on the controller passed in, not on the equal one found in the
    // list.
    return held && category->deleteCatWithDBCommit(true, true);
}

QString SectionCategoryInteractionController::description() const {
    // One list serves both numbers, so the category count and the card count describe the same
    // moment and the query runs once.
    const QList<CatICPtr> categories = categorieICs();
    qint64 cards = 0;
    for (const CatICPtr& category : categories)
        cards += category->itemCount();
    return QStringLiteral("%1 (%2)").arg(title(), nbCategoryNbItem(static_cast<int>(categories.size()), cards));
}

QList<CatICPtr> SectionCategoryInteractionController::sortAndUpdateOrderOfCategoryArray(QList<CatICPtr> categories) {
    // The sort is stable: categories with equal orders keep their incoming sequence, and the
    // repair then turns that sequence into distinct numbers. repairedOrders needs ascending input,
    // so this has to come first.
    std::stable_sort(categories.begin(), categories.end(),
                     [](const CatICPtr& a, const CatICPtr& b) { return a->catOrder() < b->catOrder(); });
    QList<double> orders;
    for (const CatICPtr& category : categories)
        orders << category->catOrder();
    const QList<double> repaired = repairedOrders(orders);
    // Positions match because repairedOrders keeps the length and sequence. Only changed values
    // are written, which leaves the other records untouched.
    for (qsizetype i = 0; i < categories.size(); ++i) {
        if (repaired[i] != orders[i])
            categories[i]->setCatOrder(repaired[i]);
    }
    return categories;
}

// The indexes refer to the list as categorieICs returns it, before the move. Moving 0 to 2 in a
// list of four puts the category between entries 2 and 3; moving 3 to 1 puts it between entries 0
// and 1.
bool SectionCategoryInteractionController::moveCategoryICFromIndex(int from, int to) const {
    const QList<CatICPtr> categories = categorieICs();
    const auto count = static_cast<int>(categories.size());
    if (from < 0 || to < 0 || from >= count || to >= count)
        return false;
    // Gives null beyond either end, which tells the reordering that there is no neighbour on that
    // side, as when moving to the first or last place.
    const auto at = [&categories, count](int i) { return i >= 0 && i < count ? categories[i] : CatICPtr(); };
    const CatICPtr moved = categories[from];
    if (from <= to)
        moved->reorderWithPreviousItemIC(at(to), at(to + 1));
    else
        moved->reorderWithPreviousItemIC(at(to - 1), at(to));
    const bool committed = moved->commitChangesWithChangeNotification(true);
    // The file is saved even when the commit failed, because saveCatFile stands first in the
    // condition; the result is true only if both succeeded.
    return moved->saveCatFile() && committed;
}

CatICPtr SectionCategoryInteractionController::createNewCategory() const {
    const std::shared_ptr<ManagedObjectContext> moc = manageObjectContext();
    if (!moc)
        return nullptr;
    // The count covers the whole section: for the local one that is the categories of all its
    // stores, though the new category goes into a single context.
    return CategoryInteractionController::CatICNewinMoc(moc, categoryICCount() + 1);
}

CatICPtr SectionCategoryInteractionController::closestCategoryFromCategoryIC(const CatICPtr& category) const {
    const QList<CatICPtr> categories = categorieICs();
    const std::optional<int> index =
        closestIndex(static_cast<int>(categories.size()), static_cast<int>(indexOfCategory(categories, category)));
    return index ? categories[*index] : nullptr;
}

// Ask before the category is removed, since a neighbour can only be found while the category is
// still in a list. A category alone in its section has no neighbour there, so the search goes on
// and can end at the favourites view.
CatICPtr SectionCategoryInteractionController::closestCategoryFromCategoryICorFavorite(const CatICPtr& category) {
    for (const SectionICPtr& section : SectionCategoryDataSource::DEPRECATED_visbleSections()) {
        if (CatICPtr neighbour = section->closestCategoryFromCategoryIC(category))
            return neighbour;
    }
    for (const CatICPtr& view : SectionCategoryInteractionController(CatSectionSearchViews).categorieICs()) {
        if (view->smartViewType() == CategoryInteractionController::Favorites)
            return view;
    }
    return nullptr;
}

SectionICPtr
SectionCategoryInteractionController::closestSectionContainingCategoryICorFavorite(const CatICPtr& category) {
    // Uses the same test in the same sequence as closestCategoryFromCategoryICorFavorite, so the
    // section matches the category chosen there. A section holding only this category is passed
    // over as well.
    for (const SectionICPtr& section : SectionCategoryDataSource::DEPRECATED_visbleSections()) {
        if (section->closestCategoryFromCategoryIC(category))
            return section;
    }
    return std::make_shared<SectionCategoryInteractionController>(CatSectionSearchViews);
}

QString SectionCategoryInteractionController::title() const {
    if (sectionKey_ == CatSectionLocalName)
        return LocaleManager::translate(QStringLiteral("categories")).toUpper();
    if (sectionKey_ == CatSectionFakeName)
        return QStringLiteral("..");
    if (sectionKey_ == CatSectionConfigDB)
        return QStringLiteral("Config DB");
    if (sectionKey_ == CatSectionTest)
        return QStringLiteral("Test section");
    if (sectionKey_ == CatSectionSearchViews)
        return LocaleManager::translate(QStringLiteral("Smart View"));
    return {};
}

QString SectionCategoryInteractionController::icon() const {
    if (sectionKey_ == CatSectionLocalName)
        return iconLocal();
    if (sectionKey_ == CatSectionFakeName)
        return QStringLiteral("IconCategory_Box.png");
    if (sectionKey_ == CatSectionConfigDB)
        return QStringLiteral("IconType_Generic.png");
    if (sectionKey_ == CatSectionSearchViews)
        return QStringLiteral("IconSectionCategory_SmartView.png");
    return {};
}

QString SectionCategoryInteractionController::darkIcon() const {
    QString dark = icon();
    // An empty icon stays empty, and "IconCategory_Box.png" becomes "IconCategory_Box-dark.png".
    return dark.replace(QStringLiteral(".png"), QStringLiteral("-dark.png"));
}

QString SectionCategoryInteractionController::iconForIcoMoon() const {
    if (sectionKey_ == CatSectionLocalName)
        return iconFont::stringForIconName(QStringLiteral("icon-desktop"));
    if (sectionKey_ == CatSectionSearchViews)
        return iconFont::stringForIconName(QStringLiteral("icon-cog"));
    return {};
}

QString SectionCategoryInteractionController::titleWithIcon() const {
    // Passing both texts to one arg call keeps a "%1" or "%2" inside the glyph or title from being
    // replaced. Without a glyph the text starts with the two blanks.
    return QStringLiteral("%1  %2").arg(iconForIcoMoon(), title());
}

QString SectionCategoryInteractionController::nbCategoryNbItem(int categoryCount, qint64 cardCount) {
    // The translated text keeps its two "%d" places: the first takes the categories, the second the cards.
    QString text = LocaleManager::translate(QStringLiteral("%d categories,%d cards"));
    const qsizetype first = text.indexOf(QStringLiteral("%d"));
    if (first >= 0)
        text.replace(first, 2, QString::number(categoryCount));
    // Searching from the start works because the first place has been filled by now: with 3 and 12
    // the text is "3 categories,%d cards" here and "3 categories,12 cards" afterwards. A
    // translation lacking a place just skips that number.
    const qsizetype second = text.indexOf(QStringLiteral("%d"));
    if (second >= 0)
        text.replace(second, 2, QString::number(cardCount));
    return text;
}

bool SectionCategoryInteractionController::isCollapsed() const {
    // A section with nothing stored counts as expanded.
    return UserDefaults::sharedInstance().boolForKey(collapsedKey(sectionKey_), false);
}

void SectionCategoryInteractionController::setCollapsed(bool collapsed) {
    UserDefaults::sharedInstance().setValue(collapsedKey(sectionKey_), collapsed);
}

// With no neighbours and a largest order of 4 the result is 2.5; between 2 and 3 it is also 2.5.
// Beyond the last entry of order 4 it is 4.5, halfway to 5.
double SectionCategoryInteractionController::orderBetween(std::optional<double> previous, std::optional<double> next,
                                                          double largestOrder) {
    const double p = previous.value_or(0.0);
    const double n = next.value_or(largestOrder + 1.0);
    return p + (n - p) / 2.0;
}

// For 0, 0, 3, 3, 5 the zeros first become 1.5, giving 1.5, 1.5, 3, 3, 5. The second loop then
// lowers the first of each equal pair: 0.75, 1.5, 2.25, 3, 5.
QList<double> SectionCategoryInteractionController::repairedOrders(QList<double> orders) {
    if (orders.isEmpty())
        return orders;
    const double largest = *std::max_element(orders.cbegin(), orders.cend());
    const auto firstNonZero = std::find_if(orders.cbegin(), orders.cend(), [](double o) { return o != 0.0; });
    // Copied before the loop changes the list, so all zeros get the same value. The duplicates
    // this creates are separated by the loop after it, which is why the zeros come first.
    const std::optional<double> next =
        firstNonZero == orders.cend() ? std::optional<double>(1.0) : std::optional<double>(*firstNonZero);
    for (double& order : orders) {
        if (order == 0.0)
            order = orderBetween(std::nullopt, next, largest);
    }
    // Going upwards lets each step use the already repaired previous order, so longer runs come
    // apart too: 2, 2, 2 becomes 1, 2, 2 and then 1, 1.5, 2.
    for (qsizetype i = 0; i + 1 < orders.size(); ++i) {
        if (orders[i] == orders[i + 1])
            orders[i] =
                orderBetween(i == 0 ? std::nullopt : std::optional<double>(orders[i - 1]), orders[i + 1], largest);
    }
    return orders;
}

std::optional<int> SectionCategoryInteractionController::closestIndex(int count, int index) {
    // The count check also covers a lone entry, whose previous index would be -1. Of three
    // entries, index 1 gives 2 and index 2 gives 1.
    if (index < 0 || index >= count || count < 2)
        return std::nullopt;
    return index == count - 1 ? index - 1 : index + 1;
}
