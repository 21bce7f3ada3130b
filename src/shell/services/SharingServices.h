#pragma once

#include "store/services/ReplaceableService.h"

#include <QString>

#include <memory>

// What the shell asks of item sharing at unlock; the sharing subsystem installs its answers at start-up. Until
// then no share waits.
class SharingServices : public ReplaceableService<SharingServices> {
public:
    virtual ~SharingServices() = default;

    // instance() and setInstance() come from ReplaceableService.

    // A share link opened while the safe was locked waits to be imported.
    [[nodiscard]] virtual bool hasPendingShareImport() const { return false; }
    virtual void showShareImportSheet() {}
    // Checks a share link from outside and makes it the pending import; answers false (and keeps what was
    // pending) when it is not a valid share link.
    [[nodiscard]] virtual bool setPendingShareLink(const QString& link) {
        (void)link;
        return false;
    }
};
