#include "app/AppSharingServices.h"

#include "sharing/SharingItems.h"

#include "platform/Log.h"

#include <QUrl>

void AppSharingServices::install() {
    SharingServices::setInstance(std::make_shared<AppSharingServices>());
}

bool AppSharingServices::hasPendingShareImport() const {
    const SharingItems& sharing = SharingItems::sharedInstance();
    return sharing.itemSharedId.has_value() && sharing.itemSharedMail.has_value();
}

void AppSharingServices::showShareImportSheet() {
    // The sheet comes with the sharing windows; the share stays pending meanwhile, and the user is told.
    QV_LOG(QStringLiteral("A share import waits for its sheet"));
    SharingServices::showShareImportSheet();
}

bool AppSharingServices::setPendingShareLink(const QString& link) {
    return SharingItems::sharedInstance().setPendingImportFromLink(QUrl(link, QUrl::StrictMode));
}
