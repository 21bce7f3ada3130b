#include "sync/SyncActivationFlow.h"

#include "sync/SyncContext.h"
#include "sync/dropbox/DropboxLinkingUtil.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "store/files/EncFileManagement.h"
#include "store/stores/ContextObject.h"

#include <QCoreApplication>

namespace {
QString translated(const char* text) {
    return QCoreApplication::translate("Synchronization", text);
}
} // namespace

SyncActivationFlow::SyncActivationFlow(SyncContext& sync, Ports ports) : sync_(sync), ports_(std::move(ports)) {
    if (!ports_.startLinkedStore)
        ports_.startLinkedStore = [this] { DropboxLinkingUtil::startDropboxContext(sync_); };
    DropboxLinkingUtil::addAccountStatusObserver(sync_, this, [this](bool linked) { accountStatusChanged(linked); });
}

SyncActivationFlow::~SyncActivationFlow() {
    DropboxLinkingUtil::removeAccountStatusObserver(sync_, this);
}

void SyncActivationFlow::activateDropbox(const std::function<void(bool linked)>& done) {
    if (!ports_.chooseFolder) {
        if (done)
            done(false);
        return;
    }
    ports_.chooseFolder([this, done](const QString& folder) {
        if (folder.isEmpty()) {
            if (done)
                done(false);
            return;
        }
        QString why;
        if (!DropboxLinkingUtil::linkADropboxAccountFromFolder(sync_, folder, &why)) {
            if (ports_.tellUser)
                ports_.tellUser(why);
            if (done)
                done(false);
            return;
        }
        const QString accountId = DropboxLinkingUtil::linkedUserID(sync_);
        // Known before the store starts: starting a new account's store records it.
        const bool keep = sync_.settings().dictionaryForKey(DropboxAccountsKey).contains(accountId);
        (void)sync_.settings().setValue(DefaultLocationKey, QStringLiteral("FileContextDropbox") + accountId);
        ports_.startLinkedStore();
        NotificationCenter::defaultCenter().post(RefreshOutline);
        if (ports_.offerMove)
            ports_.offerMove(QStringLiteral("Dropbox"), keep);
        if (done)
            done(true);
    });
}

void SyncActivationFlow::deactivateDropbox(UnlinkChoice choice) {
    if (choice == UnlinkChoice::Cancel || !DropboxLinkingUtil::isAppCurrentlyLinkedToDropbox(sync_))
        return;
    // Taken before unlinking: afterwards no store is the linked one.
    const QString accountId = DropboxLinkingUtil::linkedUserID(sync_);
    const std::shared_ptr<ContextObject> store = sync_.linkedDropboxStore();
    DropboxLinkingUtil::unlinkCurrentLinkedAccount(sync_);
    if (choice != UnlinkChoice::RemoveCategories)
        return;
    if (store) {
        store->removeAllContextFilesData();
        sync_.forgetJournal(store);
    }
    QVariantMap accounts = sync_.settings().dictionaryForKey(DropboxAccountsKey);
    accounts.remove(accountId);
    (void)sync_.settings().setValue(DropboxAccountsKey, accounts);
    (void)sync_.settings().synchronize();
    EncFileManagement::persistAppPreferences();
    NotificationCenter::defaultCenter().post(RefreshOutline);
}

void SyncActivationFlow::accountStatusChanged(bool linked) {
    if (!linked) {
        DropboxLinkingUtil::stopDropboxContext(sync_);
        // New categories go to this computer's store again, whichever cloud store was named before.
        (void)sync_.settings().setValue(DefaultLocationKey, LocalStoreName);
    }
    if (ports_.linkedStateChanged)
        ports_.linkedStateChanged(linked);
    NotificationCenter::defaultCenter().post(RefreshOutline);
}

QString SyncActivationFlow::unlinkTitle() {
    return translated("Warning");
}

QString SyncActivationFlow::unlinkMessage(const QString& providerName) {
    return translated("Are you sure you want to unlink this account?\nYou have the option to keep your categories "
                      "locally or have them removed when disconnecting from %1.\nIf you choose to keep your "
                      "categories locally, they will be merged with %2 data when reconnecting to the same account.")
        .arg(providerName, providerName);
}
