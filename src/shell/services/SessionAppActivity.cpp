#include "shell/services/SessionAppActivity.h"

#include "store/passcodes/AuthenticationManagement.h"

#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kLogin1Manager = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace

SessionAppActivity::SessionAppActivity()
    : SessionAppActivity(QDBusConnection::systemBus(), QDBusConnection::sessionBus()) {}

SessionAppActivity::SessionAppActivity(const QDBusConnection& system, QDBusConnection session) : system_(system) {
    if (system_.isConnected()) {
        watchesSleep_ = system_.connect(kLogin1, kLogin1Path, kLogin1Manager, QStringLiteral("PrepareForSleep"), this,
                                        SLOT(prepareForSleep(bool)));
    }
    // The delay is wanted exactly while the safe is open.
    if (watchesSleep_) {
        connect(&AuthenticationManagement::sharedInstance(), &AuthenticationManagement::isAuthenticatedChanged, this,
                &SessionAppActivity::wantSleepDelay);
        wantSleepDelay(AuthenticationManagement::isAuthenticated());
    }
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
    if (!starting) {
        // Awake again: an open safe (sleep locking switched off) holds a new delay.
        wantSleepDelay(AuthenticationManagement::isAuthenticated());
        return;
    }
    // The lock runs inside this call; only then may the system go on.
    emit willSleep();
    sleepDelay_ = QDBusUnixFileDescriptor();
}

void SessionAppActivity::wantSleepDelay(bool wanted) {
    sleepDelayWanted_ = wanted;
    if (wanted)
        takeSleepDelay();
    else
        sleepDelay_ = QDBusUnixFileDescriptor(); // the last copy of the descriptor closes it
}

void SessionAppActivity::takeSleepDelay() {
    if (!watchesSleep_ || sleepDelay_.isValid() || sleepDelayAsked_)
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kLogin1, kLogin1Path, kLogin1Manager, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("quiVern")
         << QStringLiteral("The safe is locked before the computer sleeps") << QStringLiteral("delay");
    sleepDelayAsked_ = true;
    auto* watcher = new QDBusPendingCallWatcher(system_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        sleepDelayAsked_ = false;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
        if (reply.isError()) {
            QV_WARN(QStringLiteral("The system does not wait for the lock before sleeping: %1")
                        .arg(reply.error().message()));
            return;
        }
        // The safe may have closed while the answer travelled.
        if (sleepDelayWanted_)
            sleepDelay_ = reply.value();
    });
}

void SessionAppActivity::screenSaverActiveChanged(bool active) {
    if (active)
        emit screenLocked();
}
