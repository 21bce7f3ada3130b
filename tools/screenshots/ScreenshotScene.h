#pragma once

// The scene every screenshot state is drawn in: a fresh main window over a fixture safe, with the helpers the
// states share. States register themselves by name from the files of this folder (one file per area).

#include "platform/Clock.h"
#include "store/passcodes/PasswordClass.h"

#include <QImage>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

class AppDelegate;
class ItemInterationController;
class JWSetupWindowView;
class MainWindowController;
class QWidget;
class WidgetModalPresenter;
class WindowManager;

namespace screenshots {

extern const QString kFixturePasscode;

// A scene that cannot be set up: the state is reported as failed with this message instead of being drawn.
class SceneError : public std::runtime_error {
public:
    explicit SceneError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Lets queued events run so that the widgets show their final state.
void settle();

// The shipped web-account template (from the configuration store), or nullptr when it is not there.
std::shared_ptr<ItemInterationController> webAccountTemplate();

// One scene: a fresh main window and window manager, torn down after the picture.
class Scene {
public:
    // The main window, with the safe open unless asked otherwise.
    explicit Scene(bool open = true);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    WindowManager& manager();
    MainWindowController& window() { return *window_; }
    ManualClock& clock() { return *clock_; }
    // Shows the door's keypad of another kind (the fixture safe's kind is the long password).
    void showDoorKind(const QString& kind);
    JWSetupWindowView* wizardView();
    QWidget* stage();
    void clickContinue();
    void chooseKind(const QString& kind);
    void typePasscode(const QString& passcode);
    // The main window with the topmost modal element drawn where it shows: a sheet at the top, centred.
    QImage picture();

private:
    std::shared_ptr<ManualClock> clock_;
    std::unique_ptr<MainWindowController> window_;
    std::unique_ptr<AppDelegate> delegate_;
    std::shared_ptr<WidgetModalPresenter> presenter_;
};

// The first set-up of a safe, taken through its first `steps` moves: 0 welcome, 1 kind, 2 new passcode,
// 3 questions.
void firstSetup(Scene& scene, int steps, const QString& kind = PasswordClass::LongPassword);

using Stager = std::function<void(Scene&)>;

// Every registered state by name.
std::map<QString, Stager>& states();

// Registers the states of one area: `static const Register shellStates({{"name", stager}, ...});`
struct Register {
    Register(std::initializer_list<std::pair<const QString, Stager>> entries);
};

} // namespace screenshots
