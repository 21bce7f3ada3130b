/*
 * Tracks the selected category and section, stores both in the user defaults and finds a selection
 * again from what was stored. The setters change the member first and emit their signal last, so a
 * slot already reads the new value. Restoring reads the stored section key and category id, looks
 * in that section, then in the visible ones, and passes the outcome through the same setters,
 * which store it again. The names of both entries depend on the fake-safe state at the moment of
 * access.
 */
#include "model/categories/CurrentCategoryManager.h"

#include "model/categories/CategoryInteractionController.h"
#include "model/outline/SectionCategoryDataSource.h"
#include "platform/Log.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"
#include "store/services/SyncServices.h"

namespace {

using Section = SectionCategoryInteractionController;

SharedInstance<CurrentCategoryManager>& holder() {
    static SharedInstance<CurrentCategoryManager> instance;
    return instance;
}

bool fakeSafe() {
    return ContextManagement::sharedInstance().fakeSafeState();
}

// Evaluated on each call so that a read or write follows the current fake-safe state. A cached
// name would let one state overwrite the category remembered for the other.
QString categoryKey() {
    return fakeSafe() ? QStringLiteral("CategoryIdLastOpenFake") : QStringLiteral("CategoryIdLastOpen");
}

QString sectionKey() {
    return fakeSafe() ? QStringLiteral("CatSectionLastOpenFake") : QStringLiteral("CatSectionLastOpen");
}

// This name has no fake variant, so both states share one display mode.
const QString kDisplayModeKey = QStringLiteral("BVDisplayMode");

} // namespace

CurrentCategoryManager::CurrentCategoryManager() = default;
CurrentCategoryManager::~CurrentCategoryManager() = default;

CurrentCategoryManager& CurrentCategoryManager::sharedInstance() {
    return holder().get();
}

void CurrentCategoryManager::setSharedInstance(std::unique_ptr<CurrentCategoryManager> instance) {
    holder().set(std::move(instance));
}

void CurrentCategoryManager::setCurrentSearchingCriteria(const QString& criteria) {
    currentSearchingCriteria_ = criteria;
    emit currentSearchingCriteriaChanged();
}

// Each setter emits its own signal. A slot on currentCategoryICChanged therefore still sees the
// previous section, and the pair is consistent only once currentSectionICChanged arrives.
void CurrentCategoryManager::setCurrentCategoryICInSectionIC(const CatICPtr& category, const SectionICPtr& section) {
    CurrentCategoryManager& manager = sharedInstance();
    manager.setCurrentCategoryIC(category ? category
                                          : CategoryInteractionController::CategoryInteractionControllerSmartView(
                                                CategoryInteractionController::NothingSelected));
    manager.setSectionIC(section ? section : std::make_shared<Section>(Section::CatSectionNotFound));
}

void CurrentCategoryManager::setCurrentCategoryIC(const CatICPtr& category) {
    currentCategoryIC_ = category;
    if (category) {
        UserDefaults& defaults = UserDefaults::sharedInstance();
        const std::optional<QString> id = category->catID();
        if (id && !id->isEmpty())
            defaults.setValue(categoryKey(), *id);
        else
            defaults.removeObjectForKey(categoryKey());
    }
    // Also reached for a null category; an empty string is passed then, as for a category without
    // an identifier.
    SyncServices::instance()->refreshStatusForCategory(category ? category->catID().value_or(QString()) : QString());
    emit currentCategoryICChanged();
}

void CurrentCategoryManager::setSectionIC(const SectionICPtr& section) {
    currentSectionIC_ = section;
    if (section)
        UserDefaults::sharedInstance().setValue(sectionKey(), section->sectionKey());
    emit currentSectionICChanged();
}

void CurrentCategoryManager::setCurrentSectionIC(const SectionICPtr& section) {
    currentSectionIC_ = section;
    emit currentSectionICChanged();
}

int CurrentCategoryManager::viewMode() const {
    return static_cast<int>(UserDefaults::sharedInstance().integerForKey(kDisplayModeKey, 0));
}

void CurrentCategoryManager::setViewMode(int mode) {
    UserDefaults::sharedInstance().setValue(kDisplayModeKey, mode);
    emit viewModeChanged();
}

CurrentCategoryManager::CatICPtr
CurrentCategoryManager::categoryInSection(const SectionICPtr& section, const QString& categoryId, bool withDefault) {
    if (!section)
        return nullptr;
    const QList<CatICPtr> categories = section->categorieICs();
    for (const CatICPtr& category : categories) {
        // An empty id matches nothing, not even a category whose own id is empty, and leads
        // straight to the default. With categories A, B, C, the id "B" gives B, while "X" gives A
        // with the default and null without it.
        if (!categoryId.isEmpty() && category->catID() == categoryId)
            return category;
    }
    return withDefault && !categories.isEmpty() ? categories.first() : nullptr;
}

QString CurrentCategoryManager::defaultCatSection() {
    return fakeSafe() ? Section::CatSectionFakeName : Section::CatSectionLocalName;
}

QString CurrentCategoryManager::getLastCategoryIDOpen() {
    return UserDefaults::sharedInstance().stringForKey(categoryKey());
}

QString CurrentCategoryManager::getLasSectionOpen() {
    return UserDefaults::sharedInstance().stringForKey(sectionKey());
}

QString CurrentCategoryManager::lastSectionOpenKey() {
    const QString stored = getLasSectionOpen();
    return stored.isEmpty() ? defaultCatSection() : stored;
}

void CurrentCategoryManager::restoreLastCurrentState() {
    // Section key and category id are both read before a setter runs, because the setters
    // overwrite these entries.
    const SectionICPtr remembered = std::make_shared<Section>(lastSectionOpenKey());
    const QString id = getLastCategoryIDOpen();
    // The default is allowed here, so the remembered section wins as soon as it holds a category,
    // even if the remembered id is not in it.
    if (CatICPtr category = categoryInSection(remembered, id, true)) {
        setCurrentCategoryIC(category);
        setSectionIC(remembered);
        return;
    }
    for (const SectionICPtr& section : SectionCategoryDataSource::DEPRECATED_visbleSections()) {
        if (CatICPtr category = categoryInSection(section, id, true)) {
            setCurrentCategoryIC(category);
            setSectionIC(section);
            return;
        }
    }
    setCurrentCategoryIC(CategoryInteractionController::CategoryInteractionControllerSmartView(
        CategoryInteractionController::NothingSelected));
    setSectionIC(std::make_shared<Section>(Section::CatSectionNotFound));
}

void CurrentCategoryManager::resetCache() {
    QV_LOG(QStringLiteral("reset CuurentCat"));
    // Passing null leaves the stored id and section key untouched, and the restore below depends
    // on that. Listeners get a first round of signals with null and a second one with the restored
    // selection.
    setCurrentCategoryIC(nullptr);
    setSectionIC(nullptr);
    restoreLastCurrentState();
}

void CurrentCategoryManager::selectTheFirstCatICInLocalContext() {
    const QList<CatICPtr> categories =
        Section::categoryICsOfContext(ContextManagement::sharedInstance().managedObjectContextForType(
                                          ContextObjectFactory::fileContextDefault(), false),
                                      false);
    // With no category in the local context, the selection and its stored id stay as they are and
    // no signal is sent.
    if (!categories.isEmpty())
        setCurrentCategoryIC(categories.first());
}
