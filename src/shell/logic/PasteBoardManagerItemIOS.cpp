/*
 * Builds a clearing choice from untranslated texts: each goes through LocaleManager, so the
 * returned item is ready to display and callers pass the lookup text.
 */
#include "shell/logic/PasteBoardManagerItemIOS.h"

#include "store/resources/LocaleManager.h"

PasteBoardManagerItemIOS PasteBoardManagerItemIOS::itemWithTile(const QString& title, const QString& desc,
                                                                const QString& sumary, bool correspondingToMacActivated,
                                                                qint64 clearingPeriod) {
    PasteBoardManagerItemIOS item;
    item.isActivated = correspondingToMacActivated;
    item.title = LocaleManager::translate(title);
    // A choice without a description skips the lookup and keeps an empty string.
    item.description = desc.isEmpty() ? QString() : LocaleManager::translate(desc);
    item.sumary = LocaleManager::translate(sumary);
    item.clearingPeriod = static_cast<double>(clearingPeriod);
    return item;
}
