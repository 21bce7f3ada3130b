/*
 * Links the shell to the sharing windows and to the pending import held by SharingItems. The only
 * state here is offered_, which showing the import sheet sets and a newly accepted link clears.
 */
#include "app/AppSharingServices.h"

#include "sharing/SharingItems.h"
#include "sharing/ui/SharingItemWindowController.h"
#include "sharing/ui/SharingItemsImportWindowController.h"

#include <QUrl>

void AppSharingServices::install() {
    SharingServices::setInstance(std::make_shared<AppSharingServices>());
}

// Both the shared id and the mail must be present; one alone does not count as a pending import.
bool AppSharingServices::hasPendingShareImport() const {
    const SharingItems& sharing = SharingItems::sharedInstance();
    return !offered_ && sharing.itemSharedId.has_value() && sharing.itemSharedMail.has_value();
}

void AppSharingServices::showShareImportSheet() {
    // Offered once: if the user leaves it (or another sheet is up), the next unlock does not ask again.
    offered_ = true;
    (void)SharingItemsImportWindowController::showSheet();
}

bool AppSharingServices::showShareSheet(const QList<std::shared_ptr<ItemInterationController>>& items) {
    return SharingItemWindowController::showSheet(items);
}

bool AppSharingServices::setPendingShareLink(const QString& link) {
    if (!SharingItems::sharedInstance().setPendingImportFromLink(QUrl(link, QUrl::StrictMode)))
        return false;
    // Reached only for an accepted link; a refused one leaves the flag as it was.
    offered_ = false;
    return true;
}
