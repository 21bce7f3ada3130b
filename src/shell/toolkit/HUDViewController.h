#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// Shows one text in large letters over a window, on a half-transparent black ground that takes every click, until
// the user closes it. Closing fades out once, however often the close button is pressed.
class HUDViewController : public QWidget {
    Q_OBJECT
public:
    explicit HUDViewController(QWidget* over);
    ~HUDViewController() override;

    void displayString(const QString& text);
    void dismissAnimated(bool animated);
    [[nodiscard]] bool isAnimating() const { return isAnimating_; }
    [[nodiscard]] QString shownText() const;

signals:
    // The close button was pressed; the owner decides (normally dismissAnimated(true)).
    void willDismiss();
    // Faded out; the owner deletes the display.
    void didDismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* textField_ = nullptr;
    QPushButton* closeButton_ = nullptr;
    bool isAnimating_ = false;
};
