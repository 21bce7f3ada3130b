#pragma once

#include <QString>

#include <functional>
#include <memory>

class ContextObject;
class SyncContext;

// What the synchronisation pane does when the user turns the cloud folder on or off: linking asks for the folder
// (through a port, so tests answer it), starts the store of its account and makes it where new categories go;
// unlinking keeps the store's categories on this computer or removes its local copy. The cloud's own content is
// never touched by either. Main thread only.
class SyncActivationFlow {
public:
    enum class UnlinkChoice { KeepCategories, RemoveCategories, Cancel };

    struct Ports {
        // Asks the user for the cloud folder; the answer is empty when the user cancelled.
        std::function<void(std::function<void(const QString& folder)> answer)> chooseFolder;
        // A plain-words reason why the chosen folder cannot be used.
        std::function<void(const QString& message)> tellUser;
        // Offers the move-to-cloud sheet; `keep` when the account's store already existed on this computer.
        std::function<void(const QString& cloudName, bool keep)> offerMove;
        // Starts the store of the linked account (default: the store layer's start).
        std::function<void()> startLinkedStore;
        // Told after the flow handled a change of the linked state, wherever it came from.
        std::function<void(bool linked)> linkedStateChanged;
    };

    static inline const QString DefaultLocationKey = QStringLiteral("defaultSynchronizationLocation");
    static inline const QString LocalStoreName = QStringLiteral("FileContextDefault");
    static inline const QString DropboxAccountsKey = QStringLiteral("DropboxAccountIDS");
    static inline const QString RefreshOutline = QStringLiteral("RefreshRootContentController");

    // Follows the linked state of the account for its whole life.
    SyncActivationFlow(SyncContext& sync, Ports ports);
    ~SyncActivationFlow();
    SyncActivationFlow(const SyncActivationFlow&) = delete;
    SyncActivationFlow& operator=(const SyncActivationFlow&) = delete;

    // Links a cloud folder; `done` runs with whether an account is linked afterwards.
    void activateDropbox(const std::function<void(bool linked)>& done = {});
    // The user's answer to the unlink question.
    void deactivateDropbox(UnlinkChoice choice);
    [[nodiscard]] static QString unlinkTitle();
    [[nodiscard]] static QString unlinkMessage(const QString& providerName);

private:
    void accountStatusChanged(bool linked);

    SyncContext& sync_;
    Ports ports_;
};
