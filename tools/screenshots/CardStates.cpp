#include "ScreenshotScene.h"

#include "browser/BrowserServicesProvider.h"
#include "browser/list/MainContentViewController.h"

#include <QCoreApplication>
#include <QListView>
#include <QMouseEvent>

namespace screenshots {
namespace {

// The grid of "main-grid" with the mouse resting on a card: its favourite and action buttons show.
void hoverCard(Scene& scene, int row) {
    states().at(QStringLiteral("main-grid"))(scene);
    auto services = std::dynamic_pointer_cast<BrowserServicesProvider>(BrowserServices::instance());
    if (!services || !services->itemList()) {
        return;
    }
    QListView* grid = services->itemList()->gridView();
    if (grid->model()->rowCount() <= row) {
        return;
    }
    const QPointF at = grid->visualRect(grid->model()->index(row, 0)).center();
    QMouseEvent move(QEvent::MouseMove, at, grid->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(grid->viewport(), &move);
    settle();
}

const Register cardStates({
    {QStringLiteral("main-grid-hover"), [](Scene& scene) { hoverCard(scene, 2); }},
});

} // namespace
} // namespace screenshots
