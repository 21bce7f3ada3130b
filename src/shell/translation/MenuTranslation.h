#pragma once

class QMenu;
class QMenuBar;

// Translates menu titles and item texts through the main string table, submenus at every depth.
class MenuTranslation {
public:
    static void translateMenu(QMenu* menu);
    static void translateMenuBar(QMenuBar* menuBar);
};
