#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class ContextObject;
class SyncContext;
class iCloudServices;

// What the synchronisation pane does when the user turns the cloud folder or the iCloud container on or off:
// linking asks for the folder (through a port, so tests answer it), starts the store of its account and makes it
// where new categories go; unlinking keeps the store's categories on this computer or removes its local copy. The
// cloud's own content is never touched by either. Main thread only.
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
        // Asks the user for the folder that serves as the iCloud container; empty when the user cancelled.
        std::function<void(std::function<void(const QString& folder)> answer)> chooseContainerFolder;
        // A warning with its own title (the iCloud container does not answer).
        std::function<void(const QString& title, const QString& message)> warn;
        // The iCloud store known on this computer for an account's token (default: the store factory's lookup).
        std::function<std::shared_ptr<ContextObject>(const QByteArray& token)> iCloudStoreForToken;
        // Opens the iCloud store of a short name such as "iCloud1" (default: the store registry).
        std::function<void(const QString& shortName)> openICloudStore;
        // The iCloud store of the account now linked (default: the store factory's).
        std::function<std::shared_ptr<ContextObject>()> linkedICloudStore;
    };

    static inline const QString DefaultLocationKey = QStringLiteral("defaultSynchronizationLocation");
    static inline const QString LocalStoreName = QStringLiteral("FileContextDefault");
    static inline const QString DropboxAccountsKey = QStringLiteral("DropboxAccountIDS");
    static inline const QString RefreshOutline = QStringLiteral("RefreshRootContentController");
    static inline const QString ICloudTokensKey = QStringLiteral("iCloudUbiquityTokens");
    static inline const QString UbiquityTokenKey = QStringLiteral("ubiquityToken");

    // Follows the linked state of the account for its whole life. Without `icloud` the iCloud side cannot be
    // turned on or off.
    SyncActivationFlow(SyncContext& sync, Ports ports, iCloudServices* icloud = nullptr);
    ~SyncActivationFlow();
    SyncActivationFlow(const SyncActivationFlow&) = delete;
    SyncActivationFlow& operator=(const SyncActivationFlow&) = delete;

    // Links a cloud folder; `done` runs with whether an account is linked afterwards.
    void activateDropbox(const std::function<void(bool linked)>& done = {});
    // The user's answer to the unlink question.
    void deactivateDropbox(UnlinkChoice choice);

    // Turns iCloud on: a container folder is asked for when none is chosen yet, the container must answer, then the
    // store of its account is attached again (or a new one made) and becomes where new categories go. `done` runs
    // with whether iCloud is on afterwards.
    void activateICloud(const std::function<void(bool on)>& done = {});
    // The user's answer to the iCloud unlink question; removing deletes only this computer's copy.
    void deactivateICloud(UnlinkChoice choice);
    [[nodiscard]] static QString unlinkTitle();
    [[nodiscard]] static QString unlinkMessage(const QString& providerName);

private:
    void accountStatusChanged(bool linked);
    void turnICloudOnIfItAnswers(const std::function<void(bool on)>& done);
    // Attaches the store of the container's account, or makes a new one; whether a known store was attached.
    bool attachICloudStore();

    SyncContext& sync_;
    Ports ports_;
    iCloudServices* icloud_ = nullptr;
};
