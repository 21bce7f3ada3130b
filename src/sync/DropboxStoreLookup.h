#pragma once

#include <QString>

#include <memory>

class ContextObject;

// How synchronisation finds the Dropbox store of an account without changing it: the registered store of that
// name, else the store factory's (which creates and registers it). An id of any other form than an account
// marker's names no store, since it becomes a directory name.
class DropboxStoreLookup {
public:
    [[nodiscard]] static std::shared_ptr<ContextObject> storeForAccount(const QString& accountId);
    // First use: the next reconcile merges both sides and deletes nothing. Set by linking and by stopping,
    // cleared once a reconcile has completed.
    static void markFirstUse(const std::shared_ptr<ContextObject>& store);
    static void reconcileCompleted(const std::shared_ptr<ContextObject>& store);
};
