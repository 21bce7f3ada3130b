#pragma once

#include <QStringList>

#include <memory>

class AppDelegate;
class MainWindowController;

// The composition root: builds the platform layers and the services on top of them in order, shows the main
// window, and tears down what must not outlive a run (the temporary directory).
class Application {
public:
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Reads the command line (--home), prepares the directories and shows the main window.
    [[nodiscard]] bool start(const QStringList& arguments);
    [[nodiscard]] MainWindowController* mainWindow() const { return window_.get(); }

private:
    void installShell();
    void installBrowser();

    std::unique_ptr<MainWindowController> window_;
    std::unique_ptr<AppDelegate> delegate_;
};
