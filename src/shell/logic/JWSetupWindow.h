#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class Clock;
class JWSetupWindowStage;

// The engine of a wizard: an ordered chain of stages shown one at a time, with Cancel, Back and Continue. Stages
// may insert the stage that follows them while the user goes on, and remove themselves when the user goes back;
// moving past the last stage ends the wizard with success, Cancel and Escape end it without. The window that shows
// it (JWSetupWindowView) follows its signals and forwards the buttons.
//
// Moves run on the main event loop after the call that asked for them. While a move is queued or sliding, or once
// the wizard has ended, further moves are dropped, so a double click on Continue runs the stage's hooks once.
class JWSetupWindow : public QObject {
    Q_OBJECT
public:
    static constexpr int kStageWidth = 400;
    static constexpr int kStageHeight = 390;

    using CompletionHandler = std::function<void(bool success)>;

    // Takes the stages. An empty list or a missing handler gives nullptr.
    [[nodiscard]] static std::unique_ptr<JWSetupWindow> create(const QList<JWSetupWindowStage*>& stages,
                                                               CompletionHandler completion);
    ~JWSetupWindow() override;

    void addNextViewController(JWSetupWindowStage* stage);
    void addFinalViewController(JWSetupWindowStage* stage);
    // Takes the stage out of the chain; it is destroyed once the current event is done.
    void removeViewController(JWSetupWindowStage* stage);

    void progressToNextStage();
    void revertToPreviousStage();
    void cancel();
    // Escape: like Cancel, unless Cancel is hidden.
    void cancelOperation();
    void terminateSuccessfully(bool success);
    // Called by a stage from its willProgressToNextStage: the move in progress stops and the stage stays on screen
    // (its work failed and it shows why).
    void stayOnCurrentStage() { moveRefused_ = true; }

    [[nodiscard]] JWSetupWindowStage* currentController() const;
    [[nodiscard]] int currentStage() const { return currentStage_; }
    [[nodiscard]] QList<JWSetupWindowStage*> viewControllers() const { return stages_; }
    [[nodiscard]] bool hasEnded() const { return ended_; }

    [[nodiscard]] bool hideCancelButton() const { return hideCancelButton_; }
    void setHideCancelButton(bool hide);
    [[nodiscard]] bool animates() const { return animates_; }
    void setAnimates(bool on) { animates_ = on; }
    [[nodiscard]] bool isAnimating() const { return isAnimating_; }
    // A move is queued or sliding: stages take no input that would start another.
    [[nodiscard]] bool isMoving() const { return moveQueued_ || isAnimating_; }
    [[nodiscard]] bool funnelsRepresentedObjects() const { return funnelsRepresentedObjects_; }
    void setFunnelsRepresentedObjects(bool on) { funnelsRepresentedObjects_ = on; }
    [[nodiscard]] QImage backgroundImage() const { return backgroundImage_; }
    void setBackgroundImage(const QImage& image);
    void setClock(std::shared_ptr<Clock> clock);

    // The buttons as the stage on screen wants them.
    [[nodiscard]] bool isContinueEnabled() const;
    [[nodiscard]] bool isBackEnabled() const;
    [[nodiscard]] bool isBackHidden() const { return currentStage_ <= 0; }
    [[nodiscard]] QString continueButtonTitle() const;
    [[nodiscard]] QString backButtonTitle() const;

    // A stage's canContinue or canGoBack changed.
    void stageStateChanged(JWSetupWindowStage* stage);

signals:
    // A stage came on screen; the window slides it in over `durationMs` (0: at once). `left` may be null.
    void stageShown(JWSetupWindowStage* entered, JWSetupWindowStage* left, int direction, int durationMs);
    void buttonsChanged();
    void cancelButtonHiddenChanged(bool hidden);
    void backgroundImageChanged();
    void ended(bool success);

protected:
    JWSetupWindow(const QList<JWSetupWindowStage*>& stages, CompletionHandler completion);

private:
    // The stage at the current index, without the log line of currentController().
    [[nodiscard]] JWSetupWindowStage* stageOnScreen() const;
    void queueMove(int direction);
    void move(int direction);
    void finishMove(JWSetupWindowStage* left, JWSetupWindowStage* entered, int direction);
    void adopt(JWSetupWindowStage* stage);

    int currentStage_ = -1;
    bool hideCancelButton_ = false;
    bool animates_ = true;
    bool isAnimating_ = false;
    bool funnelsRepresentedObjects_ = false;
    bool moveQueued_ = false;
    bool moveRefused_ = false;
    bool ended_ = false;
    QImage backgroundImage_;
    QList<JWSetupWindowStage*> stages_;
    QList<QPointer<QObject>> owned_;
    QList<JWSetupWindowStage*> loaded_;
    CompletionHandler completion_;
    std::shared_ptr<Clock> clock_;
};
