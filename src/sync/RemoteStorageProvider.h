#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One row of the synchronisation pane: a cloud provider, the store it stands for and whether it is on.
struct RemoteStorageProvider {
    QString providerImage;       // picture name among the shipped pictures
    QString matchingContextName; // "FileContextiCloud", or "FileContextDropbox" + the linked account id
    QString activationButtonName;
    bool alreadyActivated = false;

    [[nodiscard]] bool isICloud() const;
    [[nodiscard]] bool isDropbox() const;
    // Switches the row on or off together with its button title.
    void setActivated(bool activated);
};

// What the rows are built from, read by the caller from the iCloud setting, the linked account and the stores.
struct RemoteStorageState {
    bool iCloudSettingActivated = false;
    QString linkedDropboxUserID;
    // Names of the open stores that are in synchronisation.
    QStringList storesInSynch;
};

class RemoteStorageProviderFactory {
public:
    // The iCloud row first, then the Dropbox row.
    [[nodiscard]] static QList<RemoteStorageProvider>
    allAvailableRemoteStorageProviders(const RemoteStorageState& state);
    [[nodiscard]] static QString activationTitle(bool activated);

    // The number of a new iCloud store from the names already known ("FileContextiCloud" + number): one more than
    // the largest, 1 when none is known. Names that carry no number are ignored.
    [[nodiscard]] static int nextiCloudStoreNumber(const QStringList& knownStoreNames);
};
