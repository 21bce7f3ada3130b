#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class SyncContext;

// The door to a device's cloud account: set-up, linking (choosing the cloud folder), unlinking, who is linked,
// and the count of item files in the cloud folder. It keeps no state of its own: the account lives in the
// context's account manager.
class DropboxLinkingUtil {
public:
    // Takes up the link kept from an earlier run.
    static void startDropbox(SyncContext& sync);
    // Links the account of the chosen folder; false with a message for the user when the folder cannot serve.
    [[nodiscard]] static bool linkADropboxAccountFromFolder(SyncContext& sync, const QString& folder,
                                                            QString* error = nullptr);
    static void unlinkCurrentLinkedAccount(SyncContext& sync);
    // The block runs on every change of the linked state, with the new state.
    static void addAccountStatusObserver(SyncContext& sync, const void* observer,
                                         std::function<void(bool linked)> block);
    static void removeAccountStatusObserver(SyncContext& sync, const void* observer);

    [[nodiscard]] static bool isAppCurrentlyLinkedToDropbox(SyncContext& sync);
    // "userID", "displayName", "userName" of the linked account; nothing while none is linked.
    [[nodiscard]] static std::optional<QVariantMap> currentLinkedAccountInfo(SyncContext& sync);
    // Empty while no account is linked (or the value is unknown).
    [[nodiscard]] static QString linkedUserID(SyncContext& sync);
    [[nodiscard]] static QString linkedUserName(SyncContext& sync);
    [[nodiscard]] static QString linkedDisplayName(SyncContext& sync);
    [[nodiscard]] static QString linkedOrgName(SyncContext& sync);

    // Puts the linked account's store in synchronisation (opening it, or starting its full synchronisation when
    // it is open already); it starts in first use, so nothing is deleted on either side by that first reconcile.
    static void startDropboxContext(SyncContext& sync);
    // Ends the synchronisation of every Dropbox store; their files stay.
    static void stopDropboxContext(SyncContext& sync);
    static void forceDropboxSync(SyncContext& sync);
    // Throws the local copy of the linked account's store away and fetches it again from the cloud folder.
    static void rebuildDropboxContext(SyncContext& sync);
    // Erases the content of the linked account's store here and in the cloud folder, for every device. Done only
    // when `confirmedByUser`; the completion runs (on the calling thread) once every deletion was handed over.
    static bool resetDropboxContextWithCompletion(SyncContext& sync, bool confirmedByUser,
                                                  const std::function<void()>& completion);

    // The user agreed to the deletion the synchronisation paused on (DeletionBrake): the cloud folder is looked at
    // again and the deletion applied.
    static void confirmPausedDeletions(SyncContext& sync);

    // The item files ("item-info.plist", "icon", "file", "file2") at any depth below the cloud folder path; a
    // folder that cannot be listed counts 0.
    [[nodiscard]] static int numberOfDropboxItemsInFolder(SyncContext& sync, const QString& path);
};
