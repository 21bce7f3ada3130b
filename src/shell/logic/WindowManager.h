#pragma once

#include "shell/logic/AlertButton.h"
#include "shell/logic/ModalPresenter.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <memory>
#include <optional>

class JWSetupWindow;

// Keeps order among the modal things of the application and decides, without any widget, what may appear; a
// ModalPresenter draws the result. Each kind of thing (alert, sheet, popover, separate window, wizard) exists once
// at most, the main window is dimmed while something covers it, and batch work can mark the application busy.
//
// Decisions worth knowing:
// - button i of an alert answers code 1000 + i; 1001 on a single-button alert, or any unknown code, means the last;
// - when the program itself ends an alert, a sheet or a wizard (lock, closeAll), the cancel path runs;
// - dimming is counted per owner, so it lifts only when nothing holds it, and a refusal never dims;
// - with something modal already open a new sheet gets the "another action" warning; busy refuses it quietly;
// - a second wizard gets the same warning and its completion is told NO at once.
class WindowManager : public QObject {
    Q_OBJECT
public:
    enum AlertStyle { Warning = 0, Informational = 1, Critical = 2 };
    static constexpr int kFirstButtonReturn = 1000;
    static constexpr int kSecondButtonReturn = 1001;

    WindowManager();
    ~WindowManager() override;

    static WindowManager& sharedInstance();
    // Replaces the shared instance (tests); nullptr makes the next call build a fresh one.
    static void setSharedInstance(std::unique_ptr<WindowManager> manager);

    void setPresenter(std::shared_ptr<ModalPresenter> presenter);
    [[nodiscard]] ModalPresenter& presenter() const { return *presenter_; }

    // ---- Registration and state -----------------------------------------------------------------------------
    void setMainWindow(QObject* window, QObject* mainTopView);
    [[nodiscard]] QObject* mainWindow() const { return mainWindow_; }
    [[nodiscard]] bool isMainWindowMinimized() const;
    [[nodiscard]] bool isWorkflowInProgress() const { return workFlowWindow_ != nullptr; }
    [[nodiscard]] JWSetupWindow* workFlowWindow() const { return workFlowWindow_; }
    [[nodiscard]] bool isAppInBatch() const { return isAppInBatch_; }
    void setIsAppInBatch(bool busy);
    // Whether the dimming mask is over the main window; readable from any thread (batch work waits for it to go).
    [[nodiscard]] bool isMasked() const { return masked_.load(); }
    [[nodiscard]] int maskOwnerCount() const;
    [[nodiscard]] bool hasAlert() const { return alertId_ != 0; }
    [[nodiscard]] QObject* sheet() const { return sheetController_; }
    [[nodiscard]] QObject* popoverContent() const { return popoverContent_; }
    [[nodiscard]] QObject* independentWindow() const { return independentWindow_; }

    // ---- Alerts ---------------------------------------------------------------------------------------------
    void displayInformation(const QString& title, const QString& message, const std::optional<AlertButton>& okButton,
                            const std::optional<AlertButton>& cancelButton, int style, QObject* window = nullptr,
                            bool focusOnCancel = false);
    void displayInformation(const QString& title, const QString& message, const std::optional<AlertButton>& okButton,
                            const std::optional<AlertButton>& cancelButton,
                            const std::optional<AlertButton>& otherButton, int style, QObject* window = nullptr,
                            bool focusOnCancel = false);
    void displayWarningWithTitle(const QString& title, const QString& message);
    void displayCriticalWithTitle(const QString& title, const QString& message);
    void displayWarningWithMessage(const QString& message, QObject* window = nullptr);
    void displayCriticalWithMessage(const QString& message);
    // Ends the alert on screen, if any, through its cancel (last) button.
    void closeAlert();
    [[nodiscard]] QObject* availableWindow() const;
    // The presenter reports the end of an alert; a stale id is ignored.
    void alertDidEnd(quint64 alertId, int returnCode);

    // ---- Sheets ---------------------------------------------------------------------------------------------
    // Over the main window, masking it. Answers whether the sheet is shown.
    bool displaySheet(QObject* sheetController);
    bool displaySheet(QObject* sheetController, QObject* parentWindow);
    void closeSheet();
    void closeSheetWithCancelCode();
    // closeSheet, but only when the sheet up is a waiting sheet (an editor's sheet is never closed from outside).
    void closeWaitingSheet();
    void closeIndependantWindowSheet();

    // ---- Popover --------------------------------------------------------------------------------------------
    void showPopoverWithController(QObject* content, QObject* fromView, bool animated);
    void closePopover();
    void popoverDidClose();

    // ---- Independent window ---------------------------------------------------------------------------------
    void displayIndependentWindow(QObject* window);
    void closeIndependantWindow();
    // Any window closing (the presenter reports it): forgets it when it is the independent window or the sheet.
    void windowWillClose(QObject* window);

    // ---- Wizards --------------------------------------------------------------------------------------------
    // The manager takes the wizard; it is destroyed after it has been dismissed (or refused).
    bool startWorkFlow(JWSetupWindow* wizard);
    bool startWorkFlow(JWSetupWindow* wizard, QObject* customWindow);
    void endWorkFlow();
    void dismissWorkflow();

    // ---- Mask -----------------------------------------------------------------------------------------------
    // For work that shows no sheet: each add must be paired with one remove.
    void addDisableView();
    void removeDisableView();

    // closeIndependantWindow, closeAlert, closePopover, endWorkFlow, closeSheet (cancel code), in this order; then
    // every file panel is cancelled.
    void closeAll();

signals:
    // The busy flag went up or down.
    void busyChanged(bool busy);
    void maskAdded();
    // The last owner of the mask has ended.
    void maskRemoved();

private:
    enum class MaskOwner { Alert, Sheet, Workflow };
    void holdMask(MaskOwner owner);
    void releaseMask(MaskOwner owner);
    void updateMask(int before);
    void endSheet(int returnCode);
    void runAlertButton(int index);
    void refuseAsBusyElsewhere();
    // Whether a new sheet must be refused now (and says why); nothing is shown or masked then.
    [[nodiscard]] bool refusesSheet();

    std::shared_ptr<ModalPresenter> presenter_;
    QPointer<QObject> mainWindow_;
    QPointer<QObject> mainTopView_;
    bool isAppInBatch_ = false;

    quint64 alertId_ = 0;
    quint64 lastAlertId_ = 0;
    QList<AlertButton> alertButtons_;

    QPointer<QObject> sheetController_;
    QPointer<QObject> sheetParent_;
    QPointer<QObject> popoverContent_;
    QPointer<QObject> independentWindow_;
    JWSetupWindow* workFlowWindow_ = nullptr;
    bool refusingWorkflow_ = false;

    bool alertMask_ = false;
    bool sheetMask_ = false;
    bool workflowMask_ = false;
    int explicitMasks_ = 0;
    std::atomic<bool> masked_{false};
};
