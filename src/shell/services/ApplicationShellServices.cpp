/*
 * Carries the store's requests to the shell's managers. Alerts and closeSheet go through
 * onMainThread, because they touch windows while the caller may be on a worker thread; the
 * remaining calls are forwarded directly on the caller's thread. The class has no fields of its
 * own, so all state stays in the managers.
 */
#include "shell/services/ApplicationShellServices.h"

#include "shell/logic/BrowserLinkManager.h"
#include "shell/logic/ExtensionManager.h"
#include "shell/logic/PasteBaordManager.h"
#include "shell/logic/WindowManager.h"

#include "store/resources/LocaleManager.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// Runs the work at once on the main thread, or when there is no application object. From another
// thread it is queued and the caller goes on without waiting, so the work must own what it uses:
// the callers here capture by value.
void onMainThread(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        work();
    else
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

} // namespace

void ApplicationShellServices::install() {
    ShellServices::setInstance(std::make_shared<ApplicationShellServices>());
}

void ApplicationShellServices::showOnMainWindow(const QString& title, const QString& message, int style) {
    onMainThread([title, message, style] {
        // The main window is looked up when the work runs, so a queued alert goes to the window of
        // that moment and not of the request.
        WindowManager& manager = WindowManager::sharedInstance();
        manager.displayInformation(title, message, std::nullopt,
                                   AlertButton{LocaleManager::translate(QStringLiteral("OK")), {}}, style,
                                   manager.mainWindow());
    });
}

void ApplicationShellServices::displayCriticalWithTitle(const QString& title, const QString& message) {
    showOnMainWindow(title, message, WindowManager::Critical);
}

void ApplicationShellServices::displayWarningWithTitle(const QString& title, const QString& message) {
    showOnMainWindow(title, message, WindowManager::Warning);
}

void ApplicationShellServices::displayInformationWithTitle(const QString& title, const QString& message,
                                                           const QStringList& buttons, bool warning,
                                                           const std::function<void(int pressed)>& completion) {
    // An empty list becomes a single OK, whose press reports index 0.
    QStringList labels = buttons;
    if (labels.isEmpty())
        labels.append(LocaleManager::translate(QStringLiteral("OK")));
    onMainThread([title, message, labels, warning, completion] {
        // This helper is used only while the work runs, so it may capture by reference. The
        // button's action is called later, when the user presses, and therefore holds its own
        // copies of the completion and the index.
        const auto button = [&](qsizetype index) {
            return AlertButton{labels.at(index), [completion, index] {
                                   if (completion)
                                       completion(int(index));
                               }};
        };
        std::optional<AlertButton> cancel;
        std::optional<AlertButton> other;
        // With one label there is only button 0. Two labels give 0 as default and 1 as cancel;
        // three give 0 as default, 2 as cancel and 1 as other. The completion receives these list
        // positions, not the places on screen.
        if (labels.size() >= 2)
            cancel = button(labels.size() - 1);
        if (labels.size() >= 3)
            other = button(1);
        WindowManager& manager = WindowManager::sharedInstance();
        manager.displayInformation(title, message, button(0), cancel, other,
                                   warning ? WindowManager::Warning : WindowManager::Informational,
                                   manager.mainWindow());
    });
}

void ApplicationShellServices::presentError(const Error& error) {
    showOnMainWindow(QStringLiteral("Error"), error.description(), WindowManager::Critical);
}

void ApplicationShellServices::closeSheet() {
    onMainThread([] { WindowManager::sharedInstance().closeWaitingSheet(); });
}

void ApplicationShellServices::openURL(const QString& url, const QString& password, const QString& login) {
    (void)BrowserLinkManager::sharedInstance().openURL(url, password, login);
}

void ApplicationShellServices::restartExtensionDaemonServer() {
    ExtensionManager::restartExtensionDaemonServer();
}

void ApplicationShellServices::setContentIntoPasteBoard(const QString& text) {
    PasteBaordManager::sharedInstance().setContentIntoPasteBoard(text);
}
