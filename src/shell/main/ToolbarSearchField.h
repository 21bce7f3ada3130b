#pragma once

#include <QLineEdit>

// The main window's search field. It edits the current search text (CurrentCategoryManager), one change per
// keystroke, and shows that text when something else changes it (a change of category empties it). Escape empties
// a field that holds text.
class ToolbarSearchField : public QLineEdit {
    Q_OBJECT
public:
    explicit ToolbarSearchField(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showCurrentText();
};
