/*
 * Poses cards in two ways: the item grid with the pointer over one card, and a board comparing the
 * styles of full-size cards. The hover scene runs the registered "main-grid" scene and then sends
 * a made-up mouse move to the grid. The board needs no stored items; it covers the main window
 * with sample cards and their labels.
 */
#include "ScreenshotScene.h"

#include "browser/BrowserServicesProvider.h"
#include "browser/cards/MacCardView.h"
#include "browser/detail/FullSizeCardView.h"
#include "browser/list/MainContentViewController.h"
#include "model/pictures/BackgroundCardManager.h"
#include "shell/main/MainWindowController.h"
#include "store/files/iOSMacImage.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>

namespace screenshots {
namespace {

// The grid of "main-grid" with the mouse resting on a card: its favourite and action buttons show.
void hoverCard(Scene& scene, int row) {
    // The scene is looked up when this runs, not during static initialization, so it does not
    // matter which file registers first.
    states().at(QStringLiteral("main-grid"))(scene);
    auto services = std::dynamic_pointer_cast<BrowserServicesProvider>(BrowserServices::instance());
    if (!services || !services->itemList()) {
        return;
    }
    QListView* grid = services->itemList()->gridView();
    if (grid->model()->rowCount() <= row) {
        return;
    }
    // visualRect() is in viewport coordinates, which is why the event below goes to the viewport
    // and not to the list view.
    const QPointF at = grid->visualRect(grid->model()->index(row, 0)).center();
    QMouseEvent move(QEvent::MouseMove, at, grid->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(grid->viewport(), &move);
    settle();
}

// Full-size cards in each style over the window: rounded with a shadow, square with the same shadow, without
// decoration, and a selected one.
void cardStyles(Scene& scene) {
    auto* board = new QWidget(&scene.window());
    board->setObjectName(QStringLiteral("cardStyles"));
    board->setAutoFillBackground(true);
    auto* grid = new QGridLayout(board);
    grid->setContentsMargins(40, 30, 40, 30);
    grid->setHorizontalSpacing(48);
    grid->setVerticalSpacing(6);
    const QVariantList catalogue = BackgroundCardManager::backgroundOrderBySection();
    const struct {
        int style;
        bool selected;
        const char* label;
    } cards[] = {{MacCardView::CornerRadiusStyle, false, "Style 1: rounded corners"},
                 {MacCardView::RectStyle, false, "Style 0: square corners"},
                 {MacCardView::NoStyle, false, "Style 2: no decoration"},
                 {MacCardView::CornerRadiusStyle, true, "Selected"}};
    // The bound must match the number of entries in the table above.
    for (int i = 0; i < 4; ++i) {
        auto* card = new FullSizeCardView(board);
        // Takes entries 1, 4, 7 and 10, so that the cards get different backgrounds. An index past
        // the end gives an empty map and so empty picture names.
        const QVariantMap entry = catalogue.value(i * 3 + 1).toMap();
        QImage picture = iOSMacImage::imageNamed(entry.value(QStringLiteral("fileName")).toString());
        if (picture.isNull())
            picture = iOSMacImage::imageNamed(entry.value(QStringLiteral("miniature")).toString());
        card->setBackgroundImage(picture);
        card->setCardStyle(cards[i].style);
        card->setSelected(cards[i].selected);
        auto* label = new QLabel(QString::fromUtf8(cards[i].label), board);
        label->setAlignment(Qt::AlignCenter);
        // Cards go into the even grid rows and labels into the odd ones: for i = 3 the card is at
        // row 2, column 1 and its label at row 3, column 1.
        grid->addWidget(card, (i / 2) * 2, i % 2, Qt::AlignCenter);
        grid->addWidget(label, (i / 2) * 2 + 1, i % 2, Qt::AlignHCenter | Qt::AlignTop);
    }
    board->setGeometry(scene.window().rect());
    // A child added to a window that is already visible stays hidden until it is shown; raise()
    // then puts it above its siblings.
    board->show();
    board->raise();
    settle();
}

const Register cardStates({
    {QStringLiteral("main-grid-hover"), [](Scene& scene) { hoverCard(scene, 2); }},
    {QStringLiteral("full-size-card-styles"), cardStyles},
});

} // namespace
} // namespace screenshots
