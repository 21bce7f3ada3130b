/*
 * Replaces menu texts in place by walking the actions of a menu or menu bar. An action that
 * carries a submenu leads back into translateMenu, so the functions call each other until no
 * submenu is left.
 */
#include "shell/translation/MenuTranslation.h"

#include "shell/translation/ViewTranslation.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

void translateActions(const QList<QAction*>& actions) {
    for (QAction* action : actions) {
        // A separator is skipped whole, so a text set on it stays untranslated.
        if (action->isSeparator())
            continue;
        action->setText(ViewTranslation::translateString(action->text(), QString()));
        if (QMenu* submenu = action->menu())
            MenuTranslation::translateMenu(submenu);
    }
}

} // namespace

void MenuTranslation::translateMenu(QMenu* menu) {
    if (!menu)
        return;
    menu->setTitle(ViewTranslation::translateString(menu->title(), QString()));
    translateActions(menu->actions());
}

void MenuTranslation::translateMenuBar(QMenuBar* menuBar) {
    if (menuBar)
        translateActions(menuBar->actions());
}
