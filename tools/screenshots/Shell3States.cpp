/*
 * Stages the sheet that confirms erasing everything, first untouched and then with its word typed,
 * and the answer to opening a file that is refused.
 */
#include "ScreenshotScene.h"

#include "shell/logic/WindowManager.h"
#include "shell/main/MainWindowController.h"
#include "shell/services/OpenedItemRouter.h"
#include "shell/windows/EraseAllConfirmation.h"

#include <QAction>
#include <QLineEdit>

namespace screenshots {
namespace {

EraseAllConfirmation* eraseSheet(Scene& scene) {
    scene.window().eraseAllAction()->trigger();
    settle();
    // The sheet is looked up after the action has settled; the cast gives nullptr when none is up
    // or it is of another kind.
    return qobject_cast<EraseAllConfirmation*>(scene.manager().sheet());
}

const Register shell3States({
    {QStringLiteral("erase-confirm"), [](Scene& scene) { (void)eraseSheet(scene); }},
    {QStringLiteral("erase-confirm-typed"),
     [](Scene& scene) {
         if (EraseAllConfirmation* sheet = eraseSheet(scene))
             sheet->confirmationField()->setText(QStringLiteral("ERASE"));
     }},
    {QStringLiteral("opened-file-refused"),
     [](Scene&) { OpenedItemRouter::openFile(QStringLiteral("/tmp/holiday-photos.zip")); }},
});

} // namespace
} // namespace screenshots
