/*
 * Builds a titled group of modes, translating its texts once at creation, so a family made earlier
 * keeps its wording. The modes are shared with the caller, not cloned.
 */
#include "model/outline/DisplayModeFamily.h"

#include "store/resources/LocaleManager.h"

std::shared_ptr<DisplayModeFamily> DisplayModeFamily::familyWithName(const QString& title, const QString& description,
                                                                     const QList<DisplayModePtr>& displayModes) {
    auto family = std::make_shared<DisplayModeFamily>();
    family->title_ = LocaleManager::translate(title);
    family->description_ = description.isEmpty() ? description : LocaleManager::translate(description);
    family->displayModes_ = displayModes;
    return family;
}
