#pragma once

#include "shell/logic/ModalPresenter.h"

#include <QHash>
#include <QObject>
#include <QPointer>

class AlertDialog;
class JWSetupWindowView;
class QFrame;
class QWidget;
class TextureView;
class WindowManager;

// Shows the window manager's decisions with widgets: alerts and sheets as window-modal dialogs opened with open()
// (never a nested event loop), popovers as popup frames under their anchor, wizards in their window, and the
// dimming mask as a swallowing TextureView over the main window's content. Reports what the user ends back to the
// window manager.
class WidgetModalPresenter : public QObject, public ModalPresenter {
    Q_OBJECT
public:
    explicit WidgetModalPresenter(WindowManager& manager);
    ~WidgetModalPresenter() override;

    void showAlert(const AlertSpec& alert, QObject* window) override;
    void dismissAlert(quint64 id) override;
    void showSheet(QObject* sheet, QObject* parentWindow) override;
    void dismissSheet(QObject* sheet, int returnCode) override;
    void showPopover(QObject* content, QObject* anchor, bool animated) override;
    void dismissPopover() override;
    void showIndependentWindow(QObject* window) override;
    void raiseWindow(QObject* window) override;
    void dismissIndependentWindow(QObject* window) override;
    void showWorkflow(JWSetupWindow* wizard, QObject* parentWindow) override;
    void dismissWorkflow(JWSetupWindow* wizard) override;
    void closeFilePanels() override;
    void showMask(QObject* mainTopView) override;
    void hideMask() override;
    [[nodiscard]] bool isKeyWindow(QObject* window) const override;
    [[nodiscard]] bool isMinimized(QObject* window) const override;

    // The window a modal element should be attached to for an object the window manager names.
    [[nodiscard]] static QWidget* windowFor(QObject* object);
    [[nodiscard]] AlertDialog* currentAlert() const;
    [[nodiscard]] TextureView* mask() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowManager& manager_;
    QPointer<AlertDialog> alert_;
    QPointer<QFrame> popover_;
    QPointer<TextureView> mask_;
    QHash<JWSetupWindow*, QPointer<JWSetupWindowView>> wizards_;
};
