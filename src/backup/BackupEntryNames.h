#pragma once

#include <QString>

// The entry names that are read from a backup or an item-sharing package. Archives come from outside: any other
// entry is left out, so that nothing but the known files of the layout lands on disk. Identifiers must have the
// UUID form (category folders also the fixed identifiers of the smart views), in either letter case.
namespace BackupEntryNames {

// "keys.plist"; "contextKeys/<device>.plist"; "RootUserDocument/c_<category>/" followed by "category-info.plist"
// or "categoryIcon", or by "i_<item>/" and "item-info.plist", "icon", "file" or "file2"; and the folders of those.
[[nodiscard]] bool isCrossPlatformBackupEntry(const QString& name);
// "keys"; "FileStructure/" followed by "UserQuiVern.sqlite" (also inside "icloudDB.nosync/") or by a name a
// cross-platform backup's store part may hold ("RootUserDocument/…", "contextKeys/…"); and the folders of those.
[[nodiscard]] bool isUniversalBackupEntry(const QString& name);
// "UserQuiVern.sqlite"; "keys"; "FILE_INFO~", "CUSTOM_BACKGROUND~", "IMPORTED_FILE~" or "IMPORTED_FILE2~"
// followed by an item's identifier.
[[nodiscard]] bool isDatabaseBackupEntry(const QString& name);
// "key.plist"; "RootUserDocument/i_<item>/" followed by "item-info.plist", "icon", "file" or "file2"; and the
// folders of those.
[[nodiscard]] bool isSharingPackageEntry(const QString& name);

} // namespace BackupEntryNames
