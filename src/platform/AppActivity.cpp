/*
 * Keeps one activity source for the whole process behind a mutex and turns Qt's application
 * signals into its own.
 */
#include "platform/AppActivity.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMutex>

namespace {

QMutex& mutex() {
    static QMutex m;
    return m;
}

std::shared_ptr<AppActivity>& current() {
    static std::shared_ptr<AppActivity> activity;
    return activity;
}

} // namespace

std::shared_ptr<AppActivity> AppActivity::shared() {
    QMutexLocker lock(&mutex());
    // The slot is filled on demand, so after setShared(nullptr) the next call creates a new Qt
    // source.
    if (!current())
        current() = std::make_shared<QtAppActivity>();
    return current();
}

void AppActivity::setShared(std::shared_ptr<AppActivity> activity) {
    QMutexLocker lock(&mutex());
    current() = std::move(activity);
}

QtAppActivity::QtAppActivity() {
    // Connections are made once, here, so the application object must exist before the first
    // shared() call.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            // Every state other than active, such as hidden or inactive, counts as resigning.
            if (state == Qt::ApplicationActive)
                emit becameActive();
            else
                emit resignedActive();
        });
    }
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &AppActivity::willTerminate);
}
