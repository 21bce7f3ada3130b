/*
 * Builds the two provider rows of the synchronisation pane from a state the caller has gathered,
 * and numbers new iCloud stores. Both rest on the same two name prefixes, which tell a row's or a
 * store's provider. Nothing here looks up settings or stores itself.
 */
#include "sync/RemoteStorageProvider.h"

#include <QCoreApplication>

#include <algorithm>

namespace {
const QString kICloudPrefix = QStringLiteral("FileContextiCloud");
const QString kDropboxPrefix = QStringLiteral("FileContextDropbox");
} // namespace

bool RemoteStorageProvider::isICloud() const {
    return matchingContextName.startsWith(kICloudPrefix);
}

bool RemoteStorageProvider::isDropbox() const {
    return matchingContextName.startsWith(kDropboxPrefix);
}

void RemoteStorageProvider::setActivated(bool activated) {
    alreadyActivated = activated;
    activationButtonName = RemoteStorageProviderFactory::activationTitle(activated);
}

QString RemoteStorageProviderFactory::activationTitle(bool activated) {
    return activated ? QCoreApplication::translate("Synchronization", "Deactivate")
                     : QCoreApplication::translate("Synchronization", "Activate");
}

QList<RemoteStorageProvider>
RemoteStorageProviderFactory::allAvailableRemoteStorageProviders(const RemoteStorageState& state) {
    RemoteStorageProvider icloud;
    icloud.providerImage = QStringLiteral("ExternalAccount_iCloud.png");
    icloud.matchingContextName = kICloudPrefix;
    icloud.setActivated(state.iCloudSettingActivated);

    RemoteStorageProvider dropbox;
    dropbox.providerImage = QStringLiteral("ExternalAccount_DropBox.png");
    dropbox.matchingContextName = kDropboxPrefix + state.linkedDropboxUserID;
    // The iCloud row follows its setting, but this one is on as soon as one synchronised store has
    // the Dropbox prefix, whichever account it belongs to.
    dropbox.setActivated(std::any_of(state.storesInSynch.cbegin(), state.storesInSynch.cend(),
                                     [](const QString& name) { return name.startsWith(kDropboxPrefix); }));
    return {icloud, dropbox};
}

int RemoteStorageProviderFactory::nextiCloudStoreNumber(const QStringList& knownStoreNames) {
    // Compared as numbers, so that store 10 comes after store 2.
    int largest = 0;
    bool any = false;
    for (const QString& name : knownStoreNames) {
        if (!name.startsWith(kICloudPrefix))
            continue;
        bool ok = false;
        // A bare prefix leaves an empty string, which does not convert, so that name is skipped
        // like one ending in letters.
        const int number = name.mid(kICloudPrefix.size()).toInt(&ok);
        if (!ok || number < 0)
            continue;
        largest = any ? std::max(largest, number) : number;
        any = true;
    }
    // Names ending in 2 and 10 give 11; gaps between numbers are not filled.
    return any ? largest + 1 : 1;
}
