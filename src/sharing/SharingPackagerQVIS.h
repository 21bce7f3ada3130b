#pragma once

#include "sharing/SharingPackager.h"

// The package of a share as the backup engine writes and reads it: a ".qvis" archive whose items are sealed under
// a key that only the share's salt and access key open. Opening one restores its items into a new category of the
// import-backup store, from where the sharing service moves them into the category the user picks.
class SharingPackagerQVIS : public SharingPackager {
public:
    // Makes this the packager of the sharing service (at start-up).
    static void install();

    void prepareSharingForItems(const QList<ItemICPtr>& items, const QString& salt, const QString& accessKey,
                                const Progress& progress, const Prepared& completion) override;
    void restoreSharingFromData(const QByteArray& package, const QString& salt, const QString& accessKey,
                                const Progress& progress, const Restored& completion) override;

    // The items of the first category of the import-backup store, where a package was last opened; empty when
    // that store holds none.
    [[nodiscard]] static QList<ItemICPtr> itemsWaitingInImportStore();
};
