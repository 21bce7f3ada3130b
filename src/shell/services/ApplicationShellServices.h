#pragma once

#include "store/services/ShellServices.h"

// The shell's answers to the store: its alerts become window-modal alerts on the main window through the window
// manager (from any thread), and a request to close the main window's sheet closes only a waiting sheet, never an
// editor the user is working in.
class ApplicationShellServices : public ShellServices {
public:
    // Installs an instance as the store's shell services.
    static void install();

    void displayCriticalWithTitle(const QString& title, const QString& message) override;
    void displayWarningWithTitle(const QString& title, const QString& message) override;
    // Asks on the main window: the first button takes the default place, the last the cancel place and a third
    // the other place; the completion gets the index of the one pressed.
    void displayInformationWithTitle(const QString& title, const QString& message, const QStringList& buttons,
                                     bool warning, const std::function<void(int pressed)>& completion) override;
    void presentError(const Error& error) override;
    void closeSheet() override;
    // Through the browser link manager: its copy option, and http, https and ftp addresses only.
    void openURL(const QString& url, const QString& password, const QString& login) override;
    void restartExtensionDaemonServer() override;
    // Copies go through the clipboard guard, which clears them later.
    void setContentIntoPasteBoard(const QString& text) override;

private:
    static void showOnMainWindow(const QString& title, const QString& message, int style);
};
