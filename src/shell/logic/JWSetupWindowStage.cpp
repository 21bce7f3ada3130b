/*
 * Passes a stage's state change on to its wizard, if set.
 */
#include "shell/logic/JWSetupWindowStage.h"

#include "shell/logic/JWSetupWindow.h"

void JWSetupWindowStage::stageStateChanged() {
    if (setupWindow_)
        setupWindow_->stageStateChanged(this);
}
