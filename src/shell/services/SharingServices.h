#pragma once

#include "store/services/ReplaceableService.h"

#include <QList>
#include <QString>

#include <memory>

class ItemInterationController;

// What the shell asks of item sharing at unlock; the sharing subsystem installs its answers at start-up. Until
// then no share waits.
class SharingServices : public ReplaceableService<SharingServices> {
public:
    virtual ~SharingServices() = default;

    // instance() and setInstance() come from ReplaceableService.

    // A share link opened while the safe was locked waits to be imported.
    [[nodiscard]] virtual bool hasPendingShareImport() const { return false; }
    // The sheet that imports shared items; until the sharing windows are installed it says that it is not
    // available.
    virtual void showShareImportSheet();
    // The sheet that shares the items with other people; false when sharing is not available here (nothing
    // shown then).
    [[nodiscard]] virtual bool showShareSheet(const QList<std::shared_ptr<ItemInterationController>>& items) {
        (void)items;
        return false;
    }
    // Checks a share link from outside and makes it the pending import; answers false (and keeps what was
    // pending) when it is not a valid share link.
    [[nodiscard]] virtual bool setPendingShareLink(const QString& link) {
        (void)link;
        return false;
    }
};
