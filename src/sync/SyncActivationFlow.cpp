/*
 * Each switch-on is a chain of callbacks: a port asks for a folder, the linking or the container
 * check may refuse it, and only then is the account's store started and made the default location.
 * Each switch-off fetches the store first, then unlinks or stops the mirror, and deletes the local
 * copy only for RemoveCategories. Changes of the Dropbox link also arrive through the observer
 * registered in the constructor and end in accountStatusChanged(). The callbacks capture the flow
 * itself, so it has to outlive any question still open.
 */
#include "sync/SyncActivationFlow.h"

#include "sync/RemoteStorageProvider.h"
#include "sync/SyncContext.h"
#include "sync/SyncStartup.h"
#include "sync/dropbox/DropboxLinkingUtil.h"
#include "sync/icloud/IcloudSettingManager.h"
#include "sync/icloud/iCloudKeyManagement.h"
#include "sync/icloud/iCloudLocalSynchronizationManager.h"
#include "sync/icloud/iCloudServices.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "store/files/EncFileManagement.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObject.h"
#include "store/stores/ContextObjectFactory.h"

#include <QCoreApplication>

namespace {
// The English text is itself the lookup key within the "Synchronization" context, so rewording a
// message here detaches it from its existing translations. Without a translation the text comes
// back unchanged.
QString translated(const char* text) {
    return QCoreApplication::translate("Synchronization", text);
}
} // namespace

SyncActivationFlow::SyncActivationFlow(SyncContext& sync, Ports ports, iCloudServices* icloud)
    : sync_(sync), ports_(std::move(ports)), icloud_(icloud) {
    // Four ports get a default here and can be called without a check afterwards. The others may
    // stay empty, which is why each of their calls is guarded.
    if (!ports_.startLinkedStore)
        ports_.startLinkedStore = [this] { DropboxLinkingUtil::startDropboxContext(sync_); };
    if (!ports_.iCloudStoreForToken)
        ports_.iCloudStoreForToken = &ContextObjectFactory::fileContextiCloudWithUbiquityToken;
    if (!ports_.openICloudStore)
        ports_.openICloudStore = [](const QString& shortName) {
            (void)ContextManagement::sharedInstance().useriCloudManagedObjectContextWithName(shortName);
        };
    if (!ports_.linkedICloudStore)
        ports_.linkedICloudStore = &ContextObjectFactory::currentlyLinkediCloudContext;
    // Registered last, when the ports are complete, because the callback uses them. `this` doubles
    // as the key under which the destructor removes the observer.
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
        // A refusal ends here before the flow has written any setting, so new categories keep
        // going where they went before.
        if (!DropboxLinkingUtil::linkADropboxAccountFromFolder(sync_, folder, &why)) {
            if (ports_.tellUser)
                ports_.tellUser(why);
            if (done)
                done(false);
            return;
        }
        // Read only after linking, when it names the account just linked. For an id "abc" the
        // default location becomes "FileContextDropboxabc".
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
    // Holding the shared pointer keeps the store usable after the unlinking, so its files can
    // still be removed below.
    const std::shared_ptr<ContextObject> store = sync_.linkedDropboxStore();
    // The default location is not reset in this method; accountStatusChanged(false) does that when
    // the observer reports the change.
    DropboxLinkingUtil::unlinkCurrentLinkedAccount(sync_);
    // Keeping the categories leaves the account id under DropboxAccountsKey, so linking the same
    // account again finds it there and offers the move with `keep` true.
    if (choice != UnlinkChoice::RemoveCategories)
        return;
    if (store) {
        store->removeAllContextFilesData();
        // The context caches journals by store name. Without this the next use would get the old
        // journal, which still describes the files just removed.
        sync_.forgetJournal(store);
    }
    // This map is a copy, so it has to be written back. Once the id is gone, linking the same
    // account again counts as a first time and `keep` is false.
    QVariantMap accounts = sync_.settings().dictionaryForKey(DropboxAccountsKey);
    accounts.remove(accountId);
    (void)sync_.settings().setValue(DropboxAccountsKey, accounts);
    (void)sync_.settings().synchronize();
    EncFileManagement::persistAppPreferences();
    NotificationCenter::defaultCenter().post(RefreshOutline);
}

void SyncActivationFlow::activateICloud(const std::function<void(bool on)>& done) {
    // Holds `done` by value because the folder may be answered after this method has returned.
    const auto finish = [done](bool on) {
        if (done)
            done(on);
    };
    if (!icloud_)
        return finish(false);
    // A container already chosen is checked as it is; otherwise the user names the folder first.
    if (!icloud_->keys().lookUpContainer().isEmpty() || !ports_.chooseContainerFolder)
        return turnICloudOnIfItAnswers(done);
    ports_.chooseContainerFolder([this, done, finish](const QString& folder) {
        if (folder.isEmpty())
            return finish(false);
        QString why;
        // A refused folder is explained to the user and ends the attempt before the mirror is
        // started or the iCloud setting is touched.
        if (!icloud_->keys().chooseContainer(folder, &why)) {
            if (ports_.tellUser)
                ports_.tellUser(why);
            return finish(false);
        }
        turnICloudOnIfItAnswers(done);
    });
}

// Needs a non-null `icloud_`, which activateICloud() checks first. The mirror calls one of two
// blocks: the first switches the setting on and attaches the store, the second only warns, so a
// silent container changes neither the setting nor the default location.
void SyncActivationFlow::turnICloudOnIfItAnswers(const std::function<void(bool on)>& done) {
    icloud_->mirror().startiCloudWithSuccessBlock(
        [this, done] {
            icloud_->setting().setICloudSettingActivated(true, [this, done] {
                // Attaching waits for the setting's own completion, so the store is not started
                // before iCloud has been switched on.
                const bool keep = attachICloudStore();
                NotificationCenter::defaultCenter().post(RefreshOutline);
                // Here the caller hears of the success before the move is offered;
                // activateDropbox() does it the other way round.
                if (done)
                    done(true);
                if (ports_.offerMove)
                    ports_.offerMove(QStringLiteral("iCloud"), keep);
            });
        },
        [this, done] {
            // The setting stays off; what the container holds stays there.
            NotificationCenter::defaultCenter().post(RefreshOutline);
            if (ports_.warn)
                ports_.warn(SyncStartup::iCloudNotRespondingTitle(), SyncStartup::iCloudNotRespondingMessage());
            if (done)
                done(false);
        });
}

// The container's token decides the case: a store already known for it is restarted, otherwise the
// token is recorded and a store with a new number is opened. The result becomes `keep` in the move
// offer.
bool SyncActivationFlow::attachICloudStore() {
    ContextObjectFactory::generateDefaultSynchronizationDirectoriesForiCloud();
    const QByteArray token = icloud_->keys().ubiquityToken();
    UserDefaults& settings = sync_.settings();
    if (const std::shared_ptr<ContextObject> known = ports_.iCloudStoreForToken(token)) {
        // This account was used here before: its store merges with the container on its next reconcile.
        known->markFirstUse();
        known->setIsInSynch(true);
        // Started last, so that the synchronisation it begins already finds the store marked as
        // first use and in synch.
        known->startSynchronization();
        (void)settings.setValue(DefaultLocationKey, known->name());
        return true;
    }
    // The keys of this dictionary are the names of the iCloud stores on record. If the next number
    // is 2, the store is opened as "iCloud2" and the default location becomes iCloudPrefix()
    // followed by "2".
    const int number =
        RemoteStorageProviderFactory::nextiCloudStoreNumber(settings.dictionaryForKey(ICloudTokensKey).keys());
    (void)settings.setValue(UbiquityTokenKey, token);
    ports_.openICloudStore(QStringLiteral("iCloud%1").arg(number));
    (void)settings.setValue(DefaultLocationKey, ContextObjectFactory::iCloudPrefix() + QString::number(number));
    return false;
}

void SyncActivationFlow::deactivateICloud(UnlinkChoice choice) {
    if (choice == UnlinkChoice::Cancel || !icloud_)
        return;
    UserDefaults& settings = sync_.settings();
    // Taken before the mirror stops: afterwards the store is no longer the one in synchronisation.
    const std::shared_ptr<ContextObject> store =
        choice == UnlinkChoice::RemoveCategories ? ports_.linkedICloudStore() : nullptr;
    (void)settings.setValue(DefaultLocationKey, LocalStoreName);
    // Keeping the categories leaves both this token and the store's entry under ICloudTokensKey in
    // place, so the store stays on record for a later activateICloud().
    if (choice == UnlinkChoice::RemoveCategories)
        (void)settings.removeObjectForKey(UbiquityTokenKey);
    icloud_->mirror().stopiCloudWithCompletionBlock({});
    // Null when the categories are kept or when no iCloud store was linked; then there is no local
    // copy to delete and no record to drop.
    if (store) {
        // Only this computer's copy goes; the container keeps every file.
        store->removeAllContextFilesData();
        sync_.forgetJournal(store);
        // Entries are keyed by store name. With this one removed, the name no longer counts when
        // attachICloudStore() picks the next number.
        QVariantMap tokens = settings.dictionaryForKey(ICloudTokensKey);
        tokens.remove(store->name());
        (void)settings.setValue(ICloudTokensKey, tokens);
    }
    (void)settings.synchronize();
    EncFileManagement::persistAppPreferences();
    NotificationCenter::defaultCenter().post(RefreshOutline);
}

// Only a lost link needs work here, because activateDropbox() starts the store itself after
// linking. The context is stopped and the default location reset before the port is told, so its
// listener sees the finished state.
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

// Both placeholders take the same name. The two-argument arg() fills them in one pass, so a
// percent sign inside the name is not mistaken for a placeholder.
QString SyncActivationFlow::unlinkMessage(const QString& providerName) {
    return translated("Are you sure you want to unlink this account?\nYou have the option to keep your categories "
                      "locally or have them removed when disconnecting from %1.\nIf you choose to keep your "
                      "categories locally, they will be merged with %2 data when reconnecting to the same account.")
        .arg(providerName, providerName);
}
