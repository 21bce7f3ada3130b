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
};
