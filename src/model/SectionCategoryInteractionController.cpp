/*
 * Describes one section of the category list and works out the numbers that keep its entries in
 * order. Title, icon and glyph are chosen by comparing the section key with known keys, and a key
 * without a match gives an empty text. The collapsed state is kept in the user defaults and not in
 * the object, so two controllers of one section agree. The order functions are static and work on
 * plain lists; they share orderBetween, which halves the gap between two neighbours.
 */
#include "model/SectionCategoryInteractionController.h"

#include "model/SectionCategoryDataSource.h"
#include "model/iconFont.h"
#include "platform/UserDefaults.h"
#include "store/LocaleManager.h"

#include <algorithm>

namespace {

// This text is the stored setting's name: changing any letter of it makes sections collapsed
// earlier read as expanded.
QString collapsedKey(const QString& sectionKey) {
    return QStringLiteral("isSectionCollasped-%1").arg(sectionKey);
}

} // namespace

// An empty key gives null, so callers must test the result.
SectionICPtr
SectionCategoryInteractionController::SectionCategoryInteractionControllerWithSectionKey(const QString& sectionKey) {
    if (sectionKey.isEmpty())
        return nullptr;
    return std::make_shared<SectionCategoryInteractionController>(sectionKey);
}

SectionCategoryInteractionController::SectionCategoryInteractionController(QString sectionKey)
    : sectionKey_(std::move(sectionKey)) {}

// Judged among the visible sections only, so the answer can change when a section before this one
// is hidden or shown.
bool SectionCategoryInteractionController::isFirstSection() const {
    const QStringList visible =
        SectionCategoryDataSource::filterVisibleSection(SectionCategoryDataSource::fullSectionList());
    return !visible.isEmpty() && visible.first() == sectionKey_;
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

// Derived from the name alone: "IconCategory_Box.png" becomes "IconCategory_Box-dark.png". An
// empty icon name stays empty.
QString SectionCategoryInteractionController::darkIcon() const {
    QString dark = icon();
    return dark.replace(QStringLiteral(".png"), QStringLiteral("-dark.png"));
}

QString SectionCategoryInteractionController::iconForIcoMoon() const {
    if (sectionKey_ == CatSectionLocalName)
        return iconFont::stringForIconName(QStringLiteral("icon-desktop"));
    if (sectionKey_ == CatSectionSearchViews)
        return iconFont::stringForIconName(QStringLiteral("icon-cog"));
    return {};
}

// A section without a glyph still gets the two spaces before its title.
QString SectionCategoryInteractionController::titleWithIcon() const {
    return QStringLiteral("%1  %2").arg(iconForIcoMoon(), title());
}

QString SectionCategoryInteractionController::nbCategoryNbItem(int categoryCount, qint64 cardCount) {
    // The translated text keeps its two "%d" places: the first takes the categories, the second the cards.
    QString text = LocaleManager::translate(QStringLiteral("%d categories,%d cards"));
    const qsizetype first = text.indexOf(QStringLiteral("%d"));
    if (first >= 0)
        text.replace(first, 2, QString::number(categoryCount));
    // Searching from the start again works because the first place now holds digits: 3 and 12 give
    // "3 categories,12 cards" in the untranslated text.
    const qsizetype second = text.indexOf(QStringLiteral("%d"));
    if (second >= 0)
        text.replace(second, 2, QString::number(cardCount));
    return text;
}

bool SectionCategoryInteractionController::isCollapsed() const {
    return UserDefaults::sharedInstance().boolForKey(collapsedKey(sectionKey_), false);
}

void SectionCategoryInteractionController::setCollapsed(bool collapsed) {
    UserDefaults::sharedInstance().setValue(collapsedKey(sectionKey_), collapsed);
}

// A missing previous neighbour counts as 0 and a missing next one as the largest order plus 1.
// Between 2 and 3 this gives 2.5; after the last entry of order 7 it gives 7.5.
double SectionCategoryInteractionController::orderBetween(std::optional<double> previous, std::optional<double> next,
                                                          double largestOrder) {
    const double p = previous.value_or(0.0);
    const double n = next.value_or(largestOrder + 1.0);
    return p + (n - p) / 2.0;
}

QList<double> SectionCategoryInteractionController::repairedOrders(QList<double> orders) {
    if (orders.isEmpty())
        return orders;
    const double largest = *std::max_element(orders.cbegin(), orders.cend());
    const auto firstNonZero = std::find_if(orders.cbegin(), orders.cend(), [](double o) { return o != 0.0; });
    const std::optional<double> next =
        firstNonZero == orders.cend() ? std::optional<double>(1.0) : std::optional<double>(*firstNonZero);
    // Each zero gets the same value, half of the first non-zero order, so {0, 0, 4} becomes {2, 2,
    // 4}; the next loop separates the equal ones.
    for (double& order : orders) {
        if (order == 0.0)
            order = orderBetween(std::nullopt, next, largest);
    }
    // Going from front to back, the left one of two equal neighbours moves down towards the entry
    // before it: {2, 2, 4} becomes {1, 2, 4}.
    for (qsizetype i = 0; i + 1 < orders.size(); ++i) {
        if (orders[i] == orders[i + 1])
            orders[i] =
                orderBetween(i == 0 ? std::nullopt : std::optional<double>(orders[i - 1]), orders[i + 1], largest);
    }
    return orders;
}

std::optional<double> SectionCategoryInteractionController::orderForMove(const QList<double>& orders, int from,
                                                                         int to) {
    const auto count = static_cast<int>(orders.size());
    if (from < 0 || to < 0 || from >= count || to >= count)
        return std::nullopt;
    const double largest = *std::max_element(orders.cbegin(), orders.cend());
    const auto at = [&orders, count](int i) {
        return i >= 0 && i < count ? std::optional<double>(orders[i]) : std::nullopt;
    };
    // Moving down, the entry lands after the one now at `to`; moving up, before it. With {1, 2,
    // 3}, 0 to 1 gives 2.5 and 2 to 0 gives 0.5, and no other entry needs a new number.
    if (from <= to)
        return orderBetween(at(to), at(to + 1), largest);
    return orderBetween(at(to - 1), at(to), largest);
}

// Picks the neighbour after the index, or the one before it for the last: of 5 entries, 1 gives 2
// and 4 gives 3. A single entry has no neighbour.
std::optional<int> SectionCategoryInteractionController::closestIndex(int count, int index) {
    if (index < 0 || index >= count || count < 2)
        return std::nullopt;
    return index == count - 1 ? index - 1 : index + 1;
}
