/*
 * Compares the typed confirmation with the translated word and carries out the erasing; erase()
 * does not check the confirmation itself, so callers need isConfirmed() first.
 */
#include "shell/logic/EraseAllContent.h"

#include "shell/logic/WindowManager.h"

#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "store/files/EncFileManagement.h"
#include "store/resources/LocaleManager.h"
#include "store/stores/ContextManagement.h"

QString EraseAllContent::confirmationWord() {
    return LocaleManager::translate(QStringLiteral("ERASE"));
}

bool EraseAllContent::isConfirmed(const QString& typed) {
    // With "ERASE" as the word, " erase " matches, while an empty text does not.
    return typed.trimmed().compare(confirmationWord(), Qt::CaseInsensitive) == 0;
}

EraseAllContent::Result EraseAllContent::erase(const std::function<void()>& removeStores) {
    // Tested before anything is removed, so a refusal leaves stores and settings as they were.
    if (WindowManager::sharedInstance().isAppInBatch())
        return Result::RefusedWhileBusy;
    QV_LOG(QStringLiteral("Erasing all content"));
    if (removeStores)
        removeStores();
    else
        ContextManagement::removeAllInformation();
    if (!UserDefaults::sharedInstance().removeAllObjects())
        return Result::SettingsKept;
    // Reached only once the settings have been removed, so the persisted preferences follow the
    // emptied ones.
    EncFileManagement::persistAppPreferences();
    return Result::Erased;
}
