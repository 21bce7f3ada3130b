#pragma once

#include "shell/services/SharingServices.h"

// The shell's view of item sharing: a share link from outside becomes the pending import of SharingItems, which
// checks it, and the sharing windows are shown from the menus, the link handler and the unlock road. A share that
// waits is offered once after an unlock; later unlocks go on without it (the menu still opens it).
class AppSharingServices : public SharingServices {
public:
    static void install();

    [[nodiscard]] bool hasPendingShareImport() const override;
    void showShareImportSheet() override;
    [[nodiscard]] bool showShareSheet(const QList<std::shared_ptr<ItemInterationController>>& items) override;
    [[nodiscard]] bool setPendingShareLink(const QString& link) override;

private:
    bool offered_ = false;
};
