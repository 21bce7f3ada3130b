#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

// The sheet shown while batch work runs: a busy indicator and a short text. It has no buttons; the work that
// showed it closes it through the window manager.
class WaitingProcessWindowController : public QDialog {
    Q_OBJECT
public:
    explicit WaitingProcessWindowController(QWidget* parent = nullptr);

    [[nodiscard]] QProgressBar* spinningWheel() const { return spinningWheel_; }
    [[nodiscard]] QWidget* mainView() const { return mainView_; }
    void setMessage(const QString& message);

protected:
    void reject() override {}

private:
    QProgressBar* spinningWheel_ = nullptr;
    QWidget* mainView_ = nullptr;
    QLabel* message_ = nullptr;
};
