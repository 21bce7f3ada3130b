#pragma once

#include "store/ReplaceableService.h"

#include <QString>

#include <memory>

// What the secure store asks of synchronisation. Synchronisation installs its implementation when it starts;
// the default one knows no cloud account and changes nothing.
class SyncServices : public ReplaceableService<SyncServices> {
public:
    virtual ~SyncServices() = default;
    // instance() and setInstance() come from ReplaceableService.

    // The iCloud setting: the user default "iCloudActivated" (false when absent).
    [[nodiscard]] virtual bool iCloudSettingActivated() const;
    // The iCloud container's path as last recorded; empty when none is known.
    [[nodiscard]] virtual QString iCloudPath() const { return {}; }
};
