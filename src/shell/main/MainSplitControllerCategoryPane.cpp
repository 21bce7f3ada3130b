/*
 * Slides the split view's first pane shut or open to match the stored "isCategoryCollapsed" flag,
 * giving up the pane's minimum width for the slide and restoring it afterwards.
 */
#include "shell/main/MainSplitController.h"

#include "shell/toolkit/SplitViewUtil.h"

#include "platform/UserDefaults.h"

#include <QPointer>
#include <QSplitter>

namespace {
constexpr int kCategoryPaneMinimumWidth = 200;
}

bool MainSplitController::isCategoryListCollapsed() const {
    return splitView_->count() > 0 && SplitViewUtil::isSubviewCollapsed(splitView_, splitView_->widget(0));
}

void MainSplitController::collapseCategoryList() {
    if (splitView_->count() == 0)
        return;
    QWidget* pane = splitView_->widget(0);
    if (UserDefaults::sharedInstance().boolForKey(QStringLiteral("isCategoryCollapsed"))) {
        // The pane's minimum width would stop the slide short of the edge.
        pane->setMinimumWidth(0);
        SplitViewUtil::collapseSubView(splitView_, pane, true);
        return;
    }
    QPointer<QWidget> guard(pane);
    // The minimum comes back when the slide reports its end, and is skipped if the pane has been
    // destroyed or hidden meanwhile.
    SplitViewUtil::uncollapseSubview(splitView_, pane, true, [guard](bool) {
        if (guard && guard->isVisible())
            guard->setMinimumWidth(kCategoryPaneMinimumWidth);
    });
}
