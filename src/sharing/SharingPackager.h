#pragma once

#include "model/items/ItemInterationController.h"
#include "store/services/ReplaceableService.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// Packs items into the encrypted package that a share carries, and opens one. The package is sealed with the
// six-digit access key and the share's salt. The program installs SharingPackagerQVIS at start-up; without an
// installed packager both operations fail and say so in the log.
class SharingPackager : public ReplaceableService<SharingPackager> {
public:
    using Progress = std::function<void(double fraction)>;
    // ok false: the package could not be written.
    using Prepared = std::function<void(bool ok, const QByteArray& package)>;
    // ok false: the key does not open the package, or it cannot be read. On success, the items restored into the
    // import-backup store, waiting to be moved into a category.
    using Restored = std::function<void(bool ok, const QList<ItemICPtr>& items)>;

    virtual ~SharingPackager() = default;

    // Completion and progress arrive on the main thread, after the call has returned.
    virtual void prepareSharingForItems(const QList<ItemICPtr>& items, const QString& salt, const QString& accessKey,
                                        const Progress& progress, const Prepared& completion);
    virtual void restoreSharingFromData(const QByteArray& package, const QString& salt, const QString& accessKey,
                                        const Progress& progress, const Restored& completion);
};
