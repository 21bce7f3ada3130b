/*
 * Defines the available presentations as fixed recipes and remembers which one is current. Two
 * helpers fill in the recipes: one for modes in the user's own order, one for grouped lists with a
 * secondary property. The modes are gathered into families, the families are flattened into one
 * list, and that list is searched by identifier to turn the stored setting back into a mode. Since
 * the modes are built anew on each call, two results must be compared by identifier, not by
 * pointer.
 */
#include "model/outline/DisplayModeFactory.h"

#include "platform/UserDefaults.h"

namespace {

// Holds a mode's uniqueID, which is its untranslated title. Changing a title in a recipe below
// makes an earlier stored choice unknown, and currentDisplayMode() then uses its fall-backs.
const QString kDisplayModeKey = QStringLiteral("displayModeID");
const QString kListModeKey = QStringLiteral("isListMode");

using Sort = DisplayMode::SortDescriptor;

// A user-ordered mode: by "order", favourites by "favoriteOrder".
template <typename Mode> std::shared_ptr<Mode> userOrdered(std::shared_ptr<Mode> mode, const QString& description) {
    mode->setDisplayModeDescription(description);
    mode->setSortingDescriptor(Sort{QStringLiteral("order"), true, false});
    // Favourites have an order property of their own; without this line they would follow "order"
    // through the fall-back in sortingFavoriteDescriptor().
    mode->setSortingFavoriteDescriptor(Sort{QStringLiteral("favoriteOrder"), true, false});
    return mode;
}

// A dashboard list: one order for all items, grouped, with a secondary information.
std::shared_ptr<ListDisplayMode> dashboard(const QString& title, const QString& icon, const QString& description,
                                           const Sort& sort, const QString& groupingKey, const QString& secondaryKey,
                                           bool secured = false) {
    auto mode = ListDisplayMode::displayModeWithTitle(title, icon, DisplayMode::List);
    mode->setDisplayModeDescription(description);
    mode->setSortingDescriptor(sort);
    // Sets the same order explicitly for favourites, so they are sorted like the other items.
    mode->setSortingFavoriteDescriptor(sort);
    // The grouping key can differ from the sort key: the history list sorts by "lastModifDate" but
    // groups by "lastGroupedModificationDate".
    mode->setGroupingKey(groupingKey);
    mode->setSecondaryInformationKey(secondaryKey);
    mode->setSecondaryInformationSecured(secured);
    return mode;
}

} // namespace

DisplayModePtr DisplayModeFactory::thumbnail() {
    return userOrdered(DisplayMode::displayModeWithTitle(QStringLiteral("Thumbnails"),
                                                         QStringLiteral("DisplayThumbnailsButton.png"),
                                                         DisplayMode::Cards),
                       QStringLiteral("View as small cards"));
}

std::shared_ptr<ListDisplayMode> DisplayModeFactory::list() {
    return userOrdered(ListDisplayMode::displayModeWithTitle(
                           QStringLiteral("List"), QStringLiteral("DisplayListButton.png"), DisplayMode::List),
                       QStringLiteral("List view"));
}

DisplayModePtr DisplayModeFactory::fullScreen() {
    return userOrdered(DisplayMode::displayModeWithTitle(QStringLiteral("Diaporama"),
                                                         QStringLiteral("DisplayFullScreenButton.png"),
                                                         DisplayMode::FullScreen),
                       QStringLiteral("Full screen view of your items"));
}

// Unlike the other recipes here, this one ignores case when sorting, so "apple" and "Apple" rank
// alike. The empty secondary key means no second property is named.
std::shared_ptr<ListDisplayMode> DisplayModeFactory::alphabeticalList() {
    return dashboard(QStringLiteral("Alphabetical"), QStringLiteral("DisplayListButton.png"),
                     QStringLiteral("Sorted alphabetically"), Sort{QStringLiteral("title"), true, true},
                     QStringLiteral("title"), QString());
}

std::shared_ptr<ListDisplayMode> DisplayModeFactory::dashboardHistory() {
    return dashboard(QStringLiteral("Historical"), QStringLiteral("HistoryDashboard_viewmode.png"),
                     QStringLiteral("Sorted by date modified"), Sort{QStringLiteral("lastModifDate"), false, false},
                     QStringLiteral("lastGroupedModificationDate"), QStringLiteral("lastModificationDateShortFormat"));
}

// Descending order puts the highest level first, which matches the "strong to weak" description.
// The secondary property is the password itself, hence the final `true` that marks it as secured.
std::shared_ptr<ListDisplayMode> DisplayModeFactory::dashboardSecurity() {
    return dashboard(QStringLiteral("Password strength"), QStringLiteral("StrengthDashboard_viewmode.png"),
                     QStringLiteral("Sorted from strong to weak"),
                     Sort{QStringLiteral("mainPasswordSecurityLevel"), false, false},
                     QStringLiteral("mainPasswordSecurityLevelDescription"), QStringLiteral("mainPassword"), true);
}

std::shared_ptr<ListDisplayMode> DisplayModeFactory::dashboardLogins() {
    return dashboard(QStringLiteral("Username"), QStringLiteral("LoginDashboard_viewmode.png"),
                     QStringLiteral("Group items by username"), Sort{QStringLiteral("mainLogin"), true, false},
                     QStringLiteral("mainLogin"), QStringLiteral("mainLogin"));
}

std::shared_ptr<ListDisplayMode> DisplayModeFactory::dashboardCreationDate() {
    return dashboard(QStringLiteral("Historical"), QStringLiteral("HistoryDashboard_viewmode.png"),
                     QStringLiteral("Sorted by creation date"), Sort{QStringLiteral("creationDate"), false, false},
                     QStringLiteral("lastGroupedCreationDate"), QStringLiteral("lastCreationDateShortFormat"));
}

// Ascending order, so the smallest files come first.
std::shared_ptr<ListDisplayMode> DisplayModeFactory::dashboardItemSize() {
    return dashboard(QStringLiteral("Size"), QStringLiteral("SizeDashboard_viewmode.png"),
                     QStringLiteral("Group items by size"), Sort{QStringLiteral("fileSize"), true, false},
                     QStringLiteral("groupedItemSize"), QStringLiteral("itemSize"));
}

DisplayModeFamilyPtr DisplayModeFactory::standardFamily() {
    return DisplayModeFamily::familyWithName(QStringLiteral("User-ordered views"), QString(),
                                             {thumbnail(), list(), fullScreen()});
}

// Membership in a family is what makes a mode findable: displayModeWithUniqueID() searches only
// the families' modes, so a new mode must be listed in one before it can be restored as the
// current mode.
DisplayModeFamilyPtr DisplayModeFactory::dashBoardFamily() {
    return DisplayModeFamily::familyWithName(
        QStringLiteral("Other lists"), QString(),
        {alphabeticalList(), dashboardHistory(), dashboardSecurity(), dashboardLogins()});
}

QList<DisplayModeFamilyPtr> DisplayModeFactory::availableFamilies() {
    return {standardFamily(), dashBoardFamily()};
}

QList<DisplayModePtr> DisplayModeFactory::availableDisplayMode() {
    QList<DisplayModePtr> modes;
    // Appending family by family keeps the three user-ordered modes ahead of the dashboard lists,
    // and the identifier search runs in that order.
    for (const DisplayModeFamilyPtr& family : availableFamilies())
        modes += family->displayModes();
    return modes;
}

DisplayModePtr DisplayModeFactory::displayModeWithUniqueID(const QString& uniqueID) {
    if (uniqueID.isEmpty())
        return nullptr;
    for (const DisplayModePtr& mode : availableDisplayMode()) {
        // Compares the untranslated identifier, so a choice stored under one language is still
        // found under another.
        if (mode->uniqueID() == uniqueID)
            return mode;
    }
    return nullptr;
}

DisplayModePtr DisplayModeFactory::currentDisplayMode() {
    UserDefaults& defaults = UserDefaults::sharedInstance();
    // An empty or unknown identifier gives a null pointer and falls through to the older flag.
    // With "List" stored, the list mode is returned whatever "isListMode" says.
    if (DisplayModePtr stored = displayModeWithUniqueID(defaults.stringForKey(kDisplayModeKey)))
        return stored;
    if (defaults.boolForKey(kListModeKey, false))
        return list();
    return thumbnail();
}

void DisplayModeFactory::setCurrentDisplayMode(const DisplayModePtr& mode) {
    // A null mode leaves the stored choice as it was. Only the identifier is saved, so changes
    // made to the mode object, such as another sort order, are not restored later.
    if (mode)
        UserDefaults::sharedInstance().setValue(kDisplayModeKey, mode->uniqueID());
}
