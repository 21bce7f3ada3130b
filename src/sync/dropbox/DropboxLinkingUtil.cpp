#include "sync/dropbox/DropboxLinkingUtil.h"

#include "sync/SyncContext.h"
#include "sync/cloud/CloudAccountManager.h"
#include "sync/cloud/CloudFileSystem.h"
#include "sync/dropbox/DbxPathService.h"

#include "platform/Log.h"

namespace {

int countItemFiles(CloudFileSystem& fileSystem, const QString& path) {
    int count = 0;
    for (const CloudEntryInfo& entry : fileSystem.listFolder(path).value_or(QList<CloudEntryInfo>())) {
        if (entry.isFolder)
            count += countItemFiles(fileSystem, entry.path);
        else if (DbxPathService::isItemDocument(entry.path))
            ++count;
    }
    return count;
}

} // namespace

void DropboxLinkingUtil::startDropbox(SyncContext& sync) {
    sync.accounts().restore();
}

bool DropboxLinkingUtil::linkADropboxAccountFromFolder(SyncContext& sync, const QString& folder, QString* error) {
    QString why;
    const bool linked = sync.accounts().link(folder, &why);
    if (linked)
        QV_LOG(QStringLiteral("Cloud folder account linked successfully!"));
    else
        QV_LOG(QStringLiteral("Error during cloud folder linking: %1").arg(why));
    if (error)
        *error = why;
    return linked;
}

void DropboxLinkingUtil::unlinkCurrentLinkedAccount(SyncContext& sync) {
    sync.accounts().unlink();
}

void DropboxLinkingUtil::addAccountStatusObserver(SyncContext& sync, const void* observer,
                                                  std::function<void(bool linked)> block) {
    sync.accounts().addObserver(observer, std::move(block));
}

void DropboxLinkingUtil::removeAccountStatusObserver(SyncContext& sync, const void* observer) {
    sync.accounts().removeObserver(observer);
}

bool DropboxLinkingUtil::isAppCurrentlyLinkedToDropbox(SyncContext& sync) {
    return sync.accounts().isLinked();
}

std::optional<QVariantMap> DropboxLinkingUtil::currentLinkedAccountInfo(SyncContext& sync) {
    const std::optional<CloudMarker::Content> account = sync.accounts().linkedAccount();
    if (!account)
        return std::nullopt;
    QVariantMap info{{QStringLiteral("userID"), account->accountId}};
    if (!account->name.isEmpty()) {
        info.insert(QStringLiteral("displayName"), account->name);
        info.insert(QStringLiteral("userName"), account->name);
    }
    return info;
}

QString DropboxLinkingUtil::linkedUserID(SyncContext& sync) {
    const std::optional<CloudMarker::Content> account = sync.accounts().linkedAccount();
    return account ? account->accountId : QString();
}

QString DropboxLinkingUtil::linkedUserName(SyncContext& sync) {
    return currentLinkedAccountInfo(sync).value_or(QVariantMap()).value(QStringLiteral("userName")).toString();
}

QString DropboxLinkingUtil::linkedDisplayName(SyncContext& sync) {
    return currentLinkedAccountInfo(sync).value_or(QVariantMap()).value(QStringLiteral("displayName")).toString();
}

QString DropboxLinkingUtil::linkedOrgName(SyncContext& sync) {
    return currentLinkedAccountInfo(sync).value_or(QVariantMap()).value(QStringLiteral("orgName")).toString();
}

int DropboxLinkingUtil::numberOfDropboxItemsInFolder(SyncContext& sync, const QString& path) {
    const std::shared_ptr<CloudFileSystem> fileSystem = sync.accounts().fileSystem();
    return fileSystem ? countItemFiles(*fileSystem, path) : 0;
}
