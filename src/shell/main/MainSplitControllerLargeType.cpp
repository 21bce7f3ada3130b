/*
 * Shows a text over the split view in one display at a time, each new one first removing the last
 * through closeHUD.
 */
#include "shell/main/MainSplitController.h"

#include "shell/toolkit/HUDViewController.h"

#include <QSplitter>

void MainSplitController::displayInLargeString(const QString& text) {
    closeHUD();
    auto* hud = new HUDViewController(this);
    hud->setGeometry(splitView_->geometry());
    connect(hud, &HUDViewController::willDismiss, hud, [hud] { hud->dismissAnimated(true); });
    connect(hud, &HUDViewController::didDismiss, this, [this, hud] {
        // A late signal from a replaced display fails this test, so it cannot close its successor.
        if (hudViewController_ == hud)
            closeHUD();
    });
    hud->displayString(text);
    hudViewController_ = hud;
}

void MainSplitController::closeHUD() {
    if (!hudViewController_)
        return;
    HUDViewController* hud = hudViewController_;
    hudViewController_ = nullptr;
    hud->hide();
    hud->deleteLater();
}
