#include "shell/services/SessionAppActivity.h"

#include <QDBusConnection>

SessionAppActivity::SessionAppActivity() {
    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected()) {
        watchesSleep_ =
            system.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                           QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                           SLOT(prepareForSleep(bool)));
    }
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        // Desktops publish the screen saver under the common name, some also under their own.
        for (const auto& [service, path] :
             {std::pair{QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver")},
              std::pair{QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("/org/gnome/ScreenSaver")}}) {
            watchesScreenSaver_ = session.connect(service, path, service, QStringLiteral("ActiveChanged"), this,
                                                  SLOT(screenSaverActiveChanged(bool))) ||
                                  watchesScreenSaver_;
        }
    }
}

void SessionAppActivity::prepareForSleep(bool starting) {
    if (starting)
        emit willSleep();
}

void SessionAppActivity::screenSaverActiveChanged(bool active) {
    if (active)
        emit screenLocked();
}
