/*
 * Turns requests to the presenter into text, so that a test can compare their order and targets as
 * plain strings. The show, raise and dismiss overrides append one entry each to `log`, put nothing
 * on screen and call nobody back. Questions about the key window are answered from `keyWindow`,
 * which the test sets itself.
 */
#pragma once

#include "shell/logic/JWSetupWindow.h"
#include "shell/logic/ModalPresenter.h"

#include <QStringList>

// Writes down what the window manager asks to show, one line per request, and remembers the alert on screen so
// a test can end it the way a user would.
class RecordingPresenter : public ModalPresenter {
public:
    QStringList log;
    // Overwritten by each new alert and left in place by dismissAlert, so it can describe an alert
    // that has already gone.
    AlertSpec lastAlert;
    QObject* lastAlertWindow = nullptr;
    QObject* keyWindow = nullptr;

    void showAlert(const AlertSpec& alert, QObject* window) override {
        lastAlert = alert;
        lastAlertWindow = window;
        // An alert titled "Delete?" with the buttons "OK" and "Cancel" becomes
        // "alert:Delete?[OK|Cancel]".
        log << QStringLiteral("alert:%1[%2]").arg(alert.title, alert.buttons.join(QLatin1Char('|')));
    }
    void dismissAlert(quint64) override { log << QStringLiteral("dismissAlert"); }
    void showSheet(QObject* sheet, QObject*) override { log << QStringLiteral("sheet:") + sheet->objectName(); }
    void dismissSheet(QObject* sheet, int code) override {
        log << QStringLiteral("closeSheet:%1=%2").arg(sheet->objectName()).arg(code);
    }
    void showPopover(QObject* content, QObject*, bool) override {
        log << QStringLiteral("popover:") + content->objectName();
    }
    void dismissPopover() override { log << QStringLiteral("closePopover"); }
    void showIndependentWindow(QObject* window) override { log << QStringLiteral("window:") + window->objectName(); }
    void raiseWindow(QObject* window) override { log << QStringLiteral("raise:") + window->objectName(); }
    void dismissIndependentWindow(QObject* window) override {
        log << QStringLiteral("closeWindow:") + window->objectName();
    }
    void showWorkflow(JWSetupWindow* wizard, QObject*) override {
        log << QStringLiteral("wizard:") + wizard->objectName();
    }
    void dismissWorkflow(JWSetupWindow* wizard) override {
        log << QStringLiteral("dismissWizard:") + wizard->objectName();
    }
    void showMask(QObject*) override { log << QStringLiteral("mask+"); }
    void hideMask() override { log << QStringLiteral("mask-"); }
    // The null check matters while `keyWindow` is unset: without it a null window would equal the
    // null field and count as key.
    [[nodiscard]] bool isKeyWindow(QObject* window) const override { return window && window == keyWindow; }
};
