/*
 * Answers a share import with a translated warning instead of a sheet, until an installed subclass
 * overrides it.
 */
#include "shell/services/SharingServices.h"

#include "shell/logic/WindowManager.h"
#include "store/resources/LocaleManager.h"

void SharingServices::showShareImportSheet() {
    WindowManager::sharedInstance().displayWarningWithMessage(LocaleManager::translate(
        QStringLiteral("Importing shared items: this is not available in this version of quiVern.")));
}
