#pragma once

#include "shell/logic/WindowManager.h"

#include <functional>
#include <memory>

// Runs `show` at once when nothing dims the main window, else once the dimming has gone (an alert or sheet before
// it is still closing), so that a new sheet is not refused.
inline void whenMaskIsGone(QObject* context, const std::function<void()>& show) {
    WindowManager& manager = WindowManager::sharedInstance();
    if (!manager.isMasked()) {
        show();
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&manager, &WindowManager::maskRemoved, context, [connection, show] {
        QObject::disconnect(*connection);
        show();
    });
}
