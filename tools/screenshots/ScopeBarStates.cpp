/*
 * Draws the scope bar at two widths, 780 and 400, over the scene's main window. Each state calls
 * showBar, which builds a coloured frame, puts the bar in it and gives the bar a sample source as
 * its delegate. The source supplies the groups, titles and modes, and the state then selects items
 * by identifier and group index. Selections come after showBar because the items they name come
 * from that delegate.
 */
#include "ScreenshotScene.h"

#include "shell/main/MainWindowController.h"
#include "shell/toolkit/RQScopeBar.h"

#include <QLabel>
#include <QVBoxLayout>

namespace screenshots {
namespace {

// A scope bar of three groups: a labelled radio group, a multiple group and a group of plain labels.
class SampleScopeBarSource : public QObject, public RQScopeBar::Delegate {
public:
    explicit SampleScopeBarSource(QObject* parent) : QObject(parent) {}

    int numberOfGroupsInScopeBar(RQScopeBar*) override { return 3; }
    QStringList itemIdentifiersForGroup(RQScopeBar*, int group) override {
        switch (group) {
        case 0:
            return {QStringLiteral("All"), QStringLiteral("Logins"), QStringLiteral("Notes"), QStringLiteral("Cards")};
        case 1:
            return {QStringLiteral("Favorites"), QStringLiteral("Shared"), QStringLiteral("Recent")};
        default:
            return {QStringLiteral("Web"), QStringLiteral("Email")};
        }
    }
    QString labelForGroup(RQScopeBar*, int group) override { return group == 0 ? QStringLiteral("Show:") : QString(); }
    // Group 0 allows one choice and the others several, which is what lets the narrow state hold
    // Favorites and Recent together in group 1.
    int selectionModeForGroup(RQScopeBar*, int group) override {
        return group == 0 ? RQScopeBar::RadioSelection : RQScopeBar::MultipleSelection;
    }
    QString titleOfItem(RQScopeBar*, const QString& identifier, int) override { return identifier; }
    QString tooltipOfItem(RQScopeBar*, const QString& identifier, int) override {
        return QStringLiteral("Show ") + identifier;
    }
    bool hasActionForItem(RQScopeBar*, const QString&, int group) override { return group < 2; }
};

// The bar in a strip of the detail panel's header colours, centred over the main window.
RQScopeBar* showBar(Scene& scene, int width) {
    QWidget& window = scene.window();
    auto* frame = new QWidget(&window);
    frame->setObjectName(QStringLiteral("scopeBarSpecimen"));
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setStyleSheet(QStringLiteral("#scopeBarSpecimen { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                        "stop:0 #4a78b0, stop:1 #2c5282); border: 1px solid #1f3b60; }"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 6, 0, 6);
    auto* bar = new RQScopeBar(frame);
    column->addWidget(bar);
    // The source is a child of the frame, as the bar is, so both go when the frame is deleted with
    // the window.
    bar->setDelegate(new SampleScopeBarSource(frame));
    // The 12 extra pixels are the column's margins, 6 above and 6 below, so the bar keeps its full
    // height.
    frame->resize(width, RQScopeBar::kBarHeight + 12);
    // In a window of 1000 by 680, a width of 780 gives x = 110 and y = 226 by integer division.
    frame->move((window.width() - width) / 2, window.height() / 3);
    frame->show();
    frame->raise();
    settle();
    return bar;
}

const Register scopeBarStates({
    {QStringLiteral("scope-bar-wide"),
     [](Scene& scene) {
         RQScopeBar* bar = showBar(scene, 780);
         bar->setSelected(true, QStringLiteral("Logins"), 0);
         bar->setSelected(true, QStringLiteral("Favorites"), 1);
     }},
    {QStringLiteral("scope-bar-narrow"),
     [](Scene& scene) {
         RQScopeBar* bar = showBar(scene, 400);
         bar->setSelected(true, QStringLiteral("Logins"), 0);
         bar->setSelected(true, QStringLiteral("Favorites"), 1);
         bar->setSelected(true, QStringLiteral("Recent"), 1);
     }},
});

} // namespace
} // namespace screenshots
