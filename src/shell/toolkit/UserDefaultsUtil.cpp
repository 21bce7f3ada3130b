/*
 * Wipes the stored settings by removing, one by one, the keys found in the settings file.
 */
#include "shell/toolkit/UserDefaultsUtil.h"

#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "store/files/EncFileManagement.h"

#include <QFile>

bool UserDefaultsUtil::resetDefaultValue() {
    UserDefaults& defaults = UserDefaults::sharedInstance();
    if (!QFile::exists(defaults.filePath()))
        return true;
    // The keys are those of the settings file, which always holds everything stored.
    const auto stored = PropertyList::readFile(defaults.filePath());
    if (!stored)
        return false;
    bool all = true;
    const QVariantMap values = stored->toMap();
    // The removal stands left of &&, so one failed key does not keep the rest from being removed.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        all = defaults.removeObjectForKey(it.key()) && all;
    EncFileManagement::persistAppPreferences();
    return all;
}
