#pragma once

#include <QWidget>

// The help laid over the item list: what the main parts of the window do and where to start. It has no behaviour
// of its own; the main window shows and hides it.
class HelpViewController : public QWidget {
    Q_OBJECT
public:
    explicit HelpViewController(QWidget* parent = nullptr);
};
