/*
 * Decides which category sections are shown and in what order, and holds their category
 * controllers by section key. The order comes from the user defaults, is completed with default
 * keys if its length differs, and is then filtered by the current safe state before section
 * controllers are made from the keys. The result is a snapshot: after a change of the stored order
 * or of the safe state, reloadModelData() must run again for a source to reflect it.
 */
#include "model/outline/SectionCategoryDataSource.h"

#include "model/categories/CategoryInteractionController.h"
#include "platform/UserDefaults.h"
#include "store/stores/ContextManagement.h"

namespace {

using Section = SectionCategoryInteractionController;

const QString kOrderKey = QStringLiteral("SectionCatOrder");

QStringList toStringList(const QVariantList& list) {
    QStringList keys;
    for (const QVariant& key : list)
        keys << key.toString();
    return keys;
}

QList<SectionICPtr> sectionsForKeys(const QStringList& keys) {
    QList<SectionICPtr> sections;
    for (const QString& key : keys)
        sections << std::make_shared<SectionCategoryInteractionController>(key);
    return sections;
}

} // namespace

std::shared_ptr<SectionCategoryDataSource>
SectionCategoryDataSource::SectionCategoryDataSourceWithNoSearchView(bool noSearchView) {
    auto source = std::make_shared<SectionCategoryDataSource>();
    // Must be set before the reload, which reads it to choose the section list.
    source->noSearchOption_ = noSearchView;
    source->reloadModelData();
    return source;
}

void SectionCategoryDataSource::reloadModelData() {
    sectionList_ = noSearchOption_ ? visibleSectionsWithNoSearchView() : visibleSections();
    // Clearing first drops the entries of sections that are no longer visible, such as the local
    // one after a switch to the fake state.
    categoryListBySection_.clear();
    for (const SectionICPtr& section : std::as_const(sectionList_))
        categoryListBySection_.insert(section->sectionKey(), section->categorieICs());
}

QList<SectionICPtr> SectionCategoryDataSource::DEPRECATED_visbleSections() {
    return SectionCategoryDataSourceWithNoSearchView(false)->sectionICs();
}

QList<SectionICPtr> SectionCategoryDataSource::DEPRECATED_visibleSectionsWithNoSearchView() {
    return SectionCategoryDataSourceWithNoSearchView(true)->sectionICs();
}

QStringList SectionCategoryDataSource::defaultSection() {
    return {Section::CatSectionConfigDB, Section::CatSectionLocalName, Section::CatSectionFakeName,
            Section::CatSectionSearchViews};
}

QStringList SectionCategoryDataSource::fullSectionList() {
    UserDefaults& defaults = UserDefaults::sharedInstance();
    QStringList stored;
    if (!defaults.contains(kOrderKey))
        defaults.setValue(kOrderKey, defaultSection());
    else
        stored = toStringList(defaults.arrayForKey(kOrderKey));
    // Only the count is compared; a list of four keys is returned as it stands. A shorter one,
    // such as the three keys that getSectionListOrder() writes, goes through the upgrade, which
    // appends the fake section at the end.
    if (stored.size() == defaultSection().size())
        return stored;
    return upgradeCurrentSectionListFromArray(stored);
}

QStringList SectionCategoryDataSource::upgradeCurrentSectionListFromArray(const QStringList& keys) {
    const QStringList defaults = defaultSection();
    QStringList upgraded = keys;
    // Missing keys go to the end, so the order the user chose for the existing ones is kept.
    for (const QString& key : defaults) {
        if (!upgraded.contains(key))
            upgraded << key;
    }
    // Removes keys that are not among the defaults; the upgraded list is returned but not stored
    // here.
    upgraded.removeIf([&defaults](const QString& key) { return !defaults.contains(key); });
    return upgraded;
}

QStringList SectionCategoryDataSource::filterVisibleSection(const QStringList& keys) {
    const bool fake = ContextManagement::sharedInstance().fakeSafeState();
    QStringList visible;
    for (const QString& key : keys) {
        // The local and fake sections exclude each other, so one state never shows the other's
        // section. The configuration section matches no branch and is left out in both states.
        if ((key == Section::CatSectionLocalName && !fake) || (key == Section::CatSectionFakeName && fake) ||
            key == Section::CatSectionSearchViews)
            visible << key;
    }
    return visible;
}

QList<SectionICPtr> SectionCategoryDataSource::visibleSections() {
    return sectionsForKeys(filterVisibleSection(fullSectionList()));
}

QList<SectionICPtr> SectionCategoryDataSource::visibleSectionsWithNoSearchView() {
    QStringList keys = filterVisibleSection(fullSectionList());
    keys.removeAll(Section::CatSectionSearchViews);
    return sectionsForKeys(keys);
}

QStringList SectionCategoryDataSource::getSectionListOrder() {
    UserDefaults& defaults = UserDefaults::sharedInstance();
    // Returns the stored order as it is, without the completion that fullSectionList() does.
    if (defaults.contains(kOrderKey))
        return toStringList(defaults.arrayForKey(kOrderKey));
    const QStringList initial = {Section::CatSectionConfigDB, Section::CatSectionLocalName,
                                 Section::CatSectionSearchViews};
    defaults.setValue(kOrderKey, initial);
    return initial;
}

int SectionCategoryDataSource::indexOfSectionName(const QString& key, const QStringList& keys) {
    return static_cast<int>(keys.indexOf(key));
}

void SectionCategoryDataSource::changeOrderFromSection(const QString& movedKey, const QString& targetKey) {
    QStringList keys = fullSectionList();
    const int from = indexOfSectionName(movedKey, keys);
    const int to = indexOfSectionName(targetKey, keys);
    // An unknown key on either side leaves the stored order untouched.
    if (from < 0 || to < 0)
        return;
    keys.removeAt(from);
    // `to` was taken before the removal, so the moved key ends up at the target's old index. In A,
    // B, C, D, moving A onto C gives B, C, A, D (after the target), while moving D onto B gives A,
    // D, B, C (before it).
    keys.insert(to, movedKey);
    UserDefaults::sharedInstance().setValue(kOrderKey, keys);
}

SectionICPtr SectionCategoryDataSource::sectionForContext(const std::shared_ptr<ManagedObjectContext>& moc) {
    if (!moc)
        return nullptr;
    ContextManagement& registry = ContextManagement::sharedInstance();
    // Contexts are matched by pointer identity, and a context that is none of the three gives a
    // null section.
    if (moc == registry.userLocalManagedObjectContext())
        return std::make_shared<SectionCategoryInteractionController>(Section::CatSectionLocalName);
    if (moc == registry.configManagedObjectContext())
        return std::make_shared<SectionCategoryInteractionController>(Section::CatSectionConfigDB);
    if (moc == registry.userFakeLocalManagedObjectContext())
        return std::make_shared<SectionCategoryInteractionController>(Section::CatSectionFakeName);
    return nullptr;
}
