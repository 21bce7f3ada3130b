#pragma once

#include <QString>

// Notifications of the sharing service (none carries user information).
namespace SharingNotifications {
// The share is recorded and every receiver's mail was sent. Object: the access key.
inline const QString itemsSuccessfullyShared = QStringLiteral("itemsSuccessfullyShared");
// The OK of an alert raised while sending / importing was pressed.
inline const QString errorWhileSharingItems = QStringLiteral("errorWhileSharingItems");
inline const QString errorWhileImportingSharingItems = QStringLiteral("errorWhileImportingSharingItems");
// The package does not open with the key given.
inline const QString wrongPasswordSharingItems = QStringLiteral("wrongPasswordSharingItems");
// The package was restored into the import-backup store.
inline const QString sharingItemsSuccessfullyImported = QStringLiteral("sharingItemsSuccessfullyImported");
} // namespace SharingNotifications
