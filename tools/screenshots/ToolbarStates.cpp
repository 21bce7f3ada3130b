#include "ScreenshotScene.h"

#include "shell/main/MainWindowController.h"

#include <QMenu>
#include <QToolButton>

namespace screenshots {
namespace {

// Runs another area's state first: the toolbar states show the browser as those states fill it.
void stage(Scene& scene, const char* name) {
    const auto found = states().find(QLatin1String(name));
    if (found != states().end())
        found->second(scene);
}

// The main window's toolbar: its action menu open over a selection, and the category pane folded away.
const Register toolbarStates({
    {QStringLiteral("toolbar-action-menu"),
     [](Scene& scene) {
         stage(scene, "main-grid");
         QToolButton* button = scene.window().actionButton();
         button->menu()->popup(button->mapToGlobal(QPoint(0, button->height())));
         settle();
     }},
    {QStringLiteral("toolbar-categories-folded"),
     [](Scene& scene) {
         stage(scene, "main-list");
         scene.window().toggleCategoryButton()->click();
         settle();
     }},
});

} // namespace
} // namespace screenshots
