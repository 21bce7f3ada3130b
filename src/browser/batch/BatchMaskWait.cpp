/*
 * Holds an action back while the window manager is masked and ends in one outcome, start or giving
 * up. When nothing is masked, the action runs before the call returns. Otherwise the mask's
 * removal and a timeout compete over one shared record, and whichever comes first shuts out the
 * other.
 */
#include "browser/batch/BatchMaskWait.h"

#include "shell/logic/WindowManager.h"
#include "store/resources/LocaleManager.h"

namespace BatchMaskWait {

void whenUnmasked(QObject* context, std::function<void()> start, std::function<void()> gaveUp,
                  const std::shared_ptr<Clock>& clock) {
    WindowManager& manager = WindowManager::sharedInstance();
    if (!manager.isMasked()) {
        start();
        return;
    }
    struct Wait {
        bool over = false;
        QMetaObject::Connection lifted;
        Clock::TaskId timeout = 0;
        std::function<void()> start;
        std::function<void()> gaveUp;
    };
    // Both callbacks run after this function has returned, so they share ownership of the record.
    auto wait = std::make_shared<Wait>();
    wait->start = std::move(start);
    wait->gaveUp = std::move(gaveUp);
    std::shared_ptr<Clock> timer = clock ? clock : Clock::shared();
    wait->lifted = QObject::connect(&manager, &WindowManager::maskRemoved, context, [wait, timer] {
        if (wait->over)
            return;
        // Marked before the action runs, so a mask change it causes can't start it twice.
        wait->over = true;
        QObject::disconnect(wait->lifted);
        timer->cancel(wait->timeout);
        wait->start();
    });
    wait->timeout = timer->schedule(kTimeoutMs, context, [wait] {
        if (wait->over)
            return;
        wait->over = true;
        QObject::disconnect(wait->lifted);
        if (wait->gaveUp)
            wait->gaveUp();
    });
}

void tellGaveUp() {
    WindowManager::sharedInstance().displayWarningWithMessage(LocaleManager::translate(
        QStringLiteral("The action could not start because another window stayed open. Nothing was changed.")));
}

} // namespace BatchMaskWait
