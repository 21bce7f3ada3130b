#pragma once

#include <QString>

#include <memory>

// What the secure store asks of synchronisation. Synchronisation installs its implementation when it starts;
// the default one knows no cloud account and changes nothing.
class SyncServices {
public:
    virtual ~SyncServices() = default;

    [[nodiscard]] static std::shared_ptr<SyncServices> instance();
    // Replaces the implementation (nullptr restores the default one).
    static void setInstance(std::shared_ptr<SyncServices> services);

    // The iCloud setting: the user default "iCloudActivated" (false when absent).
    [[nodiscard]] virtual bool iCloudSettingActivated() const;
    // The iCloud container's path as last recorded; empty when none is known.
    [[nodiscard]] virtual QString iCloudPath() const { return {}; }
};
