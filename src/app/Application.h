#pragma once

#include <QStringList>

#include <memory>

class AppDelegate;
class MainWindowController;
class SingleInstance;

// The composition root: builds the platform layers and the services on top of them in order, shows the main
// window, and tears down what must not outlive a run (the temporary directory).
class Application {
public:
    Application();
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Reads the command line (--home, then links and files to open), prepares the directories and shows the main
    // window. When another instance runs on the same home, hands it the links and files instead and answers
    // false with handedOver() set.
    [[nodiscard]] bool start(const QStringList& arguments);
    [[nodiscard]] bool handedOver() const { return handedOver_; }
    [[nodiscard]] MainWindowController* mainWindow() const { return window_.get(); }

private:
    void installShell();

    std::unique_ptr<MainWindowController> window_;
    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<SingleInstance> instance_;
    bool handedOver_ = false;
};
