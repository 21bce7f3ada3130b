#pragma once

#include <QWidget>

class QLabel;

// Shown over an item list with nothing to show: a large picture and a line saying why (an empty category, no
// category chosen). It lets clicks through to the list below.
class EmptyViewControllerOverlay : public QWidget {
    Q_OBJECT
public:
    explicit EmptyViewControllerOverlay(QWidget* parent = nullptr);

    // Shows the overlay with that text, or hides it for an empty text.
    void showMessage(const QString& message);
    [[nodiscard]] QString message() const;

private:
    QLabel* picture_ = nullptr;
    QLabel* text_ = nullptr;
};
