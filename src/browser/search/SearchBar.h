#pragma once

#include <QWidget>

class QLabel;
class QPropertyAnimation;
class QPushButton;
class SearchController;

// The strip that slides in above the items while a search text is applied: "Search:", the two scope buttons
// (every category, the shown category) and the button that saves the search. It only draws what the search
// controller decides and forwards the clicks.
class SearchBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int BarHeight = 31;

    explicit SearchBar(QWidget* parent = nullptr);

    [[nodiscard]] QLabel* searchLabel() const { return searchLabel_; }
    [[nodiscard]] QPushButton* allCategoriesSearchButton() const { return allButton_; }
    [[nodiscard]] QPushButton* currentCategorySearchButton() const { return currentButton_; }
    [[nodiscard]] QPushButton* saveButton() const { return saveButton_; }

    // Mirrors the controller's buttons; the current-category button takes the category's name.
    void showState(const SearchController& controller, const QString& categoryName);
    // Slides in or out (at once when animations are off).
    void slide(bool shown);
    // Whether the bar is in view or sliding into view.
    [[nodiscard]] bool isShown() const { return shown_; }

signals:
    void allCategoriesClicked(bool on);
    void currentCategoryClicked(bool on);
    void saveClicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* searchLabel_ = nullptr;
    QPushButton* allButton_ = nullptr;
    QPushButton* currentButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPropertyAnimation* animation_ = nullptr;
    bool shown_ = false;
};
