#pragma once

#include <QString>

// Names of the notifications that subsystems exchange through NotificationCenter, with their user-info keys and
// fixed values. Nothing here crosses the process boundary; the texts are kept exactly as the other parts of the
// application (and its stored settings) know them.
namespace Notifications {

// Lock now. Only this notification locks the application; posted without object.
inline const QString lockTheApplication = QStringLiteral("lockTheApplication");
// Sent after a store opens or closes or after bulk changes; receivers reload the outline and reselect the current
// category. Object: the store registry if it is the sender, otherwise none.
inline const QString REFRESH_DB = QStringLiteral("REFRESH_DB");
// The category tree of a watched store changed. User info: Key::catList, Key::changeType (ChangeType values).
inline const QString changeOnCategory = QStringLiteral("changeOnCategory");
// Items changed. User info: Key::catList, Key::itemList, Key::itemChangeType (ItemChangeType values).
inline const QString changeOnItem = QStringLiteral("changeOnItem");
// An item's content or state changed. User info: Key::itemID and, from commits, Key::context.
inline const QString StatusItemChanged = QStringLiteral("StatusItemChanged");
// Re-announce an item's display properties. User info: Key::itemID.
inline const QString triggerKVOOnItem = QStringLiteral("triggerKVOOnItem");
// A local file to copy into iCloud. Object: the file's location.
inline const QString iCloudFileUpdatedLocally = QStringLiteral("iCloudFileUpdatedLocally");
// Rebuild the item list.
inline const QString FORCE_REFRESH_VIEW = QStringLiteral("FORCE_REFRESH_VIEW");
// Run a search that contains "favorite:" again.
inline const QString categoryFavoriteNeedToRefresh = QStringLiteral("categoryFavoriteNeedToRefresh");
// The kind of a passcode changed. Object: the passcode object.
inline const QString passwordTypeChanged = QStringLiteral("passwordTypeChanged");
// The store of an item has no key yet. Object: the item controller.
inline const QString contextNeedAuthenticationForItemIC = QStringLiteral("contextNeedAuthenticationForItemIC");
// The item selection changed. Object: whether items are selected.
inline const QString itemSelectionHasChanged = QStringLiteral("itemSelectionHasChanged");
// Show a text in large type. User info: Key::text.
inline const QString displayInLargeString = QStringLiteral("displayInLargeString");
// Synchronisation activity started / ended.
inline const QString NotificationShowMacNetworkIndicator = QStringLiteral("NotificationShowMacNetworkIndicator");
inline const QString NotificationHideMacNetworkIndicator = QStringLiteral("NotificationHideMacNetworkIndicator");
// Reload the category outline.
inline const QString RefreshRootContentController = QStringLiteral("RefreshRootContentController");
// Open the preferences. Object: the identifier of the pane to show.
inline const QString showPreferences = QStringLiteral("showPreferences");
// Clear the selection after a share.
inline const QString finishSharingItems = QStringLiteral("finishSharingItems");
// Open the preview panel on the selection.
inline const QString openQuickLook = QStringLiteral("openQuickLook");
// A category's content changed. User info: Key::CATEGORY.
inline const QString CategoryHasBeenUpdated = QStringLiteral("CategoryHasBeenUpdated");
// The root controller should reload its data.
inline const QString RootControllerRefreshData = QStringLiteral("RootControllerRefreshData");

// Menu, toolbar and context-menu commands.
inline const QString CreateNewCategory = QStringLiteral("CreateNewCategory");
inline const QString exportCSV = QStringLiteral("exportCSV");
inline const QString importCSV = QStringLiteral("importCSV");
inline const QString shareSelectedItems = QStringLiteral("shareSelectedItems");
inline const QString importSharedItems = QStringLiteral("importSharedItems");
inline const QString copySelectedItems = QStringLiteral("copySelectedItems");
inline const QString pasteSelectedItems = QStringLiteral("pasteSelectedItems");
inline const QString deleteSelectedItems = QStringLiteral("deleteSelectedItems");
inline const QString selectAllItems = QStringLiteral("selectAllItems");
inline const QString deleselectAll = QStringLiteral("deleselectAll");

// User-info keys.
namespace Key {
inline const QString catList = QStringLiteral("catList");               // list of category identifiers
inline const QString changeType = QStringLiteral("changeType");         // ChangeType value
inline const QString itemList = QStringLiteral("itemList");             // list of item identifiers
inline const QString itemChangeType = QStringLiteral("itemChangeType"); // ItemChangeType value
inline const QString itemID = QStringLiteral("itemID");                 // one item identifier
inline const QString context = QStringLiteral("context");               // the context text of a commit
inline const QString text = QStringLiteral("text");                     // text to show in large type
inline const QString CATEGORY = QStringLiteral("CATEGORY");             // one category identifier
} // namespace Key

// Values of Key::changeType.
namespace ChangeType {
inline const QString update = QStringLiteral("update");
inline const QString deletion = QStringLiteral("delete");
} // namespace ChangeType

// Values of Key::itemChangeType.
namespace ItemChangeType {
inline const QString itemChangeUpdate = QStringLiteral("itemChangeUpdate");
inline const QString itemChangeCreation = QStringLiteral("itemChangeCreation");
inline const QString itemChangeUpdateiCloud = QStringLiteral("itemChangeUpdateiCloud");
inline const QString itemChangeDeleteiCloud = QStringLiteral("itemChangeDeleteiCloud");
} // namespace ItemChangeType

} // namespace Notifications
