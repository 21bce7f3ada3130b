#pragma once

#include <QString>

#include <functional>

class SyncFacade;

// What the application does for synchronisation once its fixed stores are open: the iCloud stores start (after a
// check that the container answers; when it does not, the setting goes off and the user is told), then the stores
// of every cloud folder account known on this computer.
namespace SyncStartup {
using Warn = std::function<void(const QString& title, const QString& message)>;

void launchCloudStores(SyncFacade& facade, const Warn& warn);
// The warning shown when iCloud does not answer.
[[nodiscard]] QString iCloudNotRespondingTitle();
[[nodiscard]] QString iCloudNotRespondingMessage();
} // namespace SyncStartup
