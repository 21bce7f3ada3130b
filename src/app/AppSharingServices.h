#pragma once

#include "shell/services/SharingServices.h"

// The shell's view of item sharing: a share link from outside becomes the pending import of SharingItems, which
// checks it. The import sheet belongs to the sharing windows; until they are installed, it waits.
class AppSharingServices : public SharingServices {
public:
    static void install();

    [[nodiscard]] bool hasPendingShareImport() const override;
    void showShareImportSheet() override;
    [[nodiscard]] bool setPendingShareLink(const QString& link) override;
};
