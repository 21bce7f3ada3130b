/*
 * Gives a test its own home directory and keeps the Qt event loop turning while a test waits.
 */
#include "common/TestSupport.h"

#include "platform/Paths.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace testsupport {

ScopedHome::ScopedHome() {
    Paths::setHome(dir_.path());
    UserDefaults::resetSharedInstance();
}

ScopedHome::~ScopedHome() {
    // Settings are dropped while the test's home is still in force, before the path is cleared.
    UserDefaults::resetSharedInstance();
    Paths::setHome(QString());
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (!done()) {
        // Looks once more, as the condition may have come true since the loop tested it.
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void processEventsFor(std::chrono::milliseconds duration) {
    QDeadlineTimer deadline(duration);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

} // namespace testsupport
