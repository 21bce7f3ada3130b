#pragma once

#include "sync/dropbox/QvFileInfo.h"

#include <QList>
#include <QMutex>

#include <memory>

class ContextObject;
class CoordinationConsumer;
class SyncContext;

// The hub of one Dropbox store's synchronisation events: it hands each event to the consumers of its side, in
// order, on the caller's thread. Side 0 is a local change to be written to the cloud folder, side 1 a change of
// the cloud folder to be written into the store.
class CoordinationManager {
public:
    enum Side { LocalSide = 0, RemoteSide = 1 };
    enum Kind { Create = 0, Modify = 1, Delete = 2 };

    explicit CoordinationManager(std::shared_ptr<ContextObject> store);

    // The store's manager; made (with the context's consumers) only while an account is linked. Nothing for no
    // store, or without an account and an earlier manager.
    [[nodiscard]] static std::shared_ptr<CoordinationManager>
    sharedInstance(SyncContext& sync, const std::shared_ptr<ContextObject>& store);
    // Ends the store's manager: its consumers, the cloud observers and the upload statuses are dropped, and the
    // next sharedInstance() makes a new one.
    static void logOut(SyncContext& sync, const std::shared_ptr<ContextObject>& store);

    // Sends the event to the manager of the linked account's store; nothing without an account or a record.
    static void notifyLinkedStore(SyncContext& sync, int side, int kind, const QvFileInfoPtr& fileInfo);

    [[nodiscard]] std::shared_ptr<ContextObject> context() const { return store_; }
    void notifySystem(int side, int kind, const QvFileInfoPtr& fileInfo);
    [[nodiscard]] QList<std::shared_ptr<CoordinationConsumer>> getConsumersForSystem(int side) const;

    void addLocalconsumer(std::shared_ptr<CoordinationConsumer> consumer);
    void addRemoteconsumer(std::shared_ptr<CoordinationConsumer> consumer);
    void removeLocalconsumer(const std::shared_ptr<CoordinationConsumer>& consumer);
    void removeRemoteconsumer(const std::shared_ptr<CoordinationConsumer>& consumer);

private:
    void clearConsumers();

    const std::shared_ptr<ContextObject> store_;
    mutable QMutex mutex_;
    QList<std::shared_ptr<CoordinationConsumer>> localSystemConsumers_;
    QList<std::shared_ptr<CoordinationConsumer>> remoteSystemConsumers_;
};
