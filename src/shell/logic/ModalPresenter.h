#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class JWSetupWindow;

// What the window manager asks to be shown. Texts are final (translated); buttons come in display order.
struct AlertSpec {
    quint64 id = 0; // handed back with the alert's end
    QString title;
    QString message;
    QStringList buttons;
    int style = 0;             // 0 warning, 1 informational, 2 critical
    int returnButtonIndex = 0; // the button that Return presses
};

// Shows and hides what the window manager decides on. The application installs the widget presenter; tests use
// a recording one, so the rules are checked without any window. Windows, sheets and popover contents are passed
// as opaque objects that the presenter knows how to show.
class ModalPresenter {
public:
    virtual ~ModalPresenter() = default;

    // Shows an alert as a sheet of `window`; the presenter reports its end with WindowManager::alertDidEnd.
    virtual void showAlert(const AlertSpec& alert, QObject* window) { (void)alert, (void)window; }
    // Takes the alert of that id off the screen without reporting an end.
    virtual void dismissAlert(quint64 id) { (void)id; }

    virtual void showSheet(QObject* sheet, QObject* parentWindow) { (void)sheet, (void)parentWindow; }
    virtual void dismissSheet(QObject* sheet, int returnCode) { (void)sheet, (void)returnCode; }

    // The presenter reports a popover closed by the user with WindowManager::popoverDidClose.
    virtual void showPopover(QObject* content, QObject* anchor, bool animated) {
        (void)content, (void)anchor, (void)animated;
    }
    virtual void dismissPopover() {}

    virtual void showIndependentWindow(QObject* window) { (void)window; }
    virtual void raiseWindow(QObject* window) { (void)window; }
    virtual void dismissIndependentWindow(QObject* window) { (void)window; }

    virtual void showWorkflow(JWSetupWindow* wizard, QObject* parentWindow) { (void)wizard, (void)parentWindow; }
    virtual void dismissWorkflow(JWSetupWindow* wizard) { (void)wizard; }

    // Cancels every open file panel (choosing a file or a folder), those opened as sheets of the manager and any
    // other; the lock calls it through closeAll, so no panel stays over a closed door.
    virtual void closeFilePanels() {}

    // The dimming mask over the main window's content.
    virtual void showMask(QObject* mainTopView) { (void)mainTopView; }
    virtual void hideMask() {}

    [[nodiscard]] virtual bool isKeyWindow(QObject* window) const {
        (void)window;
        return false;
    }
    [[nodiscard]] virtual bool isMinimized(QObject* window) const {
        (void)window;
        return false;
    }
};
