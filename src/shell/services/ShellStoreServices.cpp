/*
 * Connects the store layer to the shell: install() registers the service and a way to look up the
 * current category, and the store then calls in through the overrides. A fatal error is logged at
 * once but shown later from the event loop, while a closing store and a helper restart are handled
 * within the call.
 */
#include "shell/services/ShellStoreServices.h"

#include "shell/logic/ExtensionManager.h"
#include "shell/logic/WindowManager.h"

#include "model/categories/CategoryInteractionController.h"
#include "model/categories/CurrentCategoryManager.h"
#include "platform/Log.h"
#include "store/passcodes/CategoryPasswordController.h"
#include "store/resources/LocaleManager.h"

#include <QCoreApplication>

void ShellStoreServices::install() {
    StoreServices::setInstance(std::make_unique<ShellStoreServices>());
    // The category is looked up on each call rather than captured here, so later changes of the
    // current category are seen.
    CategoryPasswordController::setCurrentCategoryProvider([]() -> std::shared_ptr<CategoryPasswordController> {
        return CurrentCategoryManager::sharedInstance().currentCategoryIC();
    });
}

void ShellStoreServices::terminateAfterUnrecoverableError(const QString& context) {
    QV_WARN(QStringLiteral("Unrecoverable error: %1").arg(context));
    // Queued on the application object, so the alert opens on that object's thread after the
    // caller has returned; callers must therefore expect to keep running for a while. The context
    // goes to the log only.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            WindowManager& manager = WindowManager::sharedInstance();
            // Whatever ends the alert (its button, Escape, a lock), the application quits with an error status.
            manager.displayInformation(
                QStringLiteral("quiVern must close"),
                QStringLiteral("Your safe could not be prepared, so quiVern cannot go on. Nothing stored was changed. "
                               "Please open quiVern again."),
                std::nullopt,
                AlertButton{LocaleManager::translate(QStringLiteral("OK")),
                            [] { QCoreApplication::exit(kUnrecoverableExitCode); }},
                WindowManager::Critical, manager.mainWindow());
        },
        Qt::QueuedConnection);
}

void ShellStoreServices::storeWillClose(const std::shared_ptr<ContextObject>& store) {
    CurrentCategoryManager& current = CurrentCategoryManager::sharedInstance();
    // A category from another store stays current; a null store or no current category changes
    // nothing.
    if (store && current.currentCategoryIC() && current.currentCategoryIC()->context() == store)
        current.setCurrentCategoryIC(nullptr);
}

void ShellStoreServices::restartExtensionDaemonServer() {
    ExtensionManager::restartExtensionDaemonServer();
}
