#pragma once

#include <QDialog>
#include <QPointer>

class JWSetupWindow;
class JWSetupWindowStage;
class QLabel;
class QFrame;
class QPushButton;

// The window of a wizard, 580 × 480: a large picture on the left, the stage on screen in a rounded box, and
// Cancel, Back and Continue along the bottom. It draws what its JWSetupWindow decides and forwards the buttons;
// Escape asks the wizard to cancel (which it ignores while Cancel is hidden).
class JWSetupWindowView : public QDialog {
    Q_OBJECT
public:
    explicit JWSetupWindowView(JWSetupWindow* wizard, QWidget* parent = nullptr);
    ~JWSetupWindowView() override;

    [[nodiscard]] JWSetupWindow* wizard() const { return wizard_; }
    [[nodiscard]] QPushButton* cancelButton() const { return cancelButton_; }
    [[nodiscard]] QPushButton* backButton() const { return backButton_; }
    [[nodiscard]] QPushButton* nextButton() const { return nextButton_; }
    [[nodiscard]] QFrame* contentBox() const { return contentBox_; }
    [[nodiscard]] QLabel* imageView() const { return imageView_; }

    // The wizard's view over a window (a widget, or the wizard engine of a running wizard).
    [[nodiscard]] static JWSetupWindowView* viewOf(const JWSetupWindow* wizard);

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showStage(JWSetupWindowStage* entered, JWSetupWindowStage* left, int direction, int durationMs);
    void refreshButtons();
    void refreshImage();

    QPointer<JWSetupWindow> wizard_;
    QLabel* imageView_ = nullptr;
    QFrame* contentBox_ = nullptr;
    QWidget* stageArea_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* backButton_ = nullptr;
    QPushButton* nextButton_ = nullptr;
};
