#pragma once

#include "shell/keypads/KeyboardInputChangePasswordDelegate.h"
#include "shell/keypads/KeyboardInputViewControllerDelegate.h"

#include "platform/NotificationCenter.h"

#include <QPointer>
#include <QWidget>

class DoorContainedViewController;
class DoorState;
class KeyboardInputViewController;
class QLabel;
class QProgressBar;
class QPropertyAnimation;
class TextureView;

// The lock door around a content view: two textured panels with the passcode entry of the inside controller's
// kind in front of the content. Passcodes go to the inside controller, which decides; the door slides open,
// closes and shakes as its DoorState says, and shows a progress or busy overlay during long unlock work.
class DoorContainerController : public QWidget,
                                public KeyboardInputViewControllerDelegate,
                                public KeyboardInputChangePasswordDelegate {
    Q_OBJECT
public:
    // `content` becomes a child of the door, behind the panels.
    DoorContainerController(QWidget* content, DoorContainedViewController* insideController, QWidget* parent = nullptr);
    ~DoorContainerController() override;

    [[nodiscard]] DoorState& doorState() const { return *state_; }
    [[nodiscard]] bool isDoorOpen() const;
    [[nodiscard]] bool isAnimating() const;
    [[nodiscard]] KeyboardInputViewController* keyboardInputController() const { return keyboardInputController_; }
    [[nodiscard]] QWidget* content() const { return content_; }
    [[nodiscard]] QLabel* titleLabel() const { return titleLabel_; }
    // The word under the title after a wrong passcode; hidden otherwise.
    [[nodiscard]] QLabel* failureLabel() const { return failureLabel_; }
    // Where the passcode area rests (it returns there after every shake).
    [[nodiscard]] QRect frontGeometry() const;
    [[nodiscard]] QWidget* passcodeArea() const { return rotatingView_; }

    // `evenWhileBusy`: see DoorState::lock.
    void lockDoorWithAnimation(bool animated, bool evenWhileBusy = false);
    void openDoorWithAnimation(bool animated);
    void authenticationFailedWithAnimation(bool animated);
    // A new entry for the inside controller's kind, replacing the one shown.
    void loadLoginController();
    void makeKeyBoardAvailable();

    void showProgressActivityWithText(const QString& text);
    void updateProgress(double fraction);
    void hideProgressActivity();
    void showSpinningActivityWithText(const QString& text);
    void hideSpinningActivity();
    [[nodiscard]] bool isActivityShown() const;
    // The passcode area shows only once a passcode exists.
    void setRotatingViewVisible(bool visible);

    void changePasswordPressed() override;
    void enterPasswordPressed() override;
    void setupPasswordPressed() override;
    void resetPasswordPressed() override;

    [[nodiscard]] bool keyboardInputShouldAcceptInput(KeyboardInputViewController* keypad) override;
    void keyboardInputDidKeyPassword(KeyboardInputViewController* keypad, const QString& password) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showEntry(KeyboardInputViewController* entry);
    void passwordTypeChanged(const QVariant& passwordObject);
    void placePanels(bool open);
    void slide(bool opening, int durationMs);
    void shakeStep(int dx, int durationMs);
    void applyHiddenViews(bool open);
    void layoutFront();

    QPointer<QWidget> content_;
    DoorContainedViewController* insideController_ = nullptr;
    DoorState* state_ = nullptr;
    TextureView* leftDoor_ = nullptr;
    TextureView* rightDoor_ = nullptr;
    QLabel* fakeImageView_ = nullptr;
    QWidget* rotatingView_ = nullptr;
    QWidget* hiddableView_ = nullptr;
    QWidget* loginPlaceholder_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* failureLabel_ = nullptr;
    QPointer<QPropertyAnimation> shakeMove_;
    int shakeOffset_ = 0;
    QWidget* activityView_ = nullptr;
    QLabel* activityText_ = nullptr;
    QProgressBar* spinningWheel_ = nullptr;
    QProgressBar* progressIndicator_ = nullptr;
    KeyboardInputViewController* keyboardInputController_ = nullptr;
    NotificationObserver passwordTypeObserver_;
};
