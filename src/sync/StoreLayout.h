#pragma once

#include <QString>

// The shape of a synchronised store's tree, which a peer's entries must have before they are brought into it:
// "RootUserDocument" with category folders ("c_" and an identifier), their information file, icon and item folders
// ("i_" and an identifier), each with its information file, icon and documents; "contextKeys" with one key file
// per device; and the folder "synchInfo". Anything else from the cloud folder (a name of another form, an over-long
// name, a deeper tree) stays out of the store.
class StoreLayout {
public:
    // Whether the path (in the tree's letter case, "/"-rooted below the store's folder) may be brought into the
    // store as a folder or as a file; otherwise `why` says what is wrong with it.
    [[nodiscard]] static bool fits(const QString& path, bool isFolder, QString* why = nullptr);
    // Whether the file's content must read as a property list before it may replace anything here.
    [[nodiscard]] static bool isPropertyList(const QString& path);
};
