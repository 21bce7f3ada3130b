/*
 * Turns an account id into its store, and sets or clears the store's first-use mark around a
 * reconcile, doing nothing for a null store.
 */
#include "sync/DropboxStoreLookup.h"

#include "sync/cloud/CloudMarker.h"

#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObject.h"
#include "store/stores/ContextObjectFactory.h"

std::shared_ptr<ContextObject> DropboxStoreLookup::storeForAccount(const QString& accountId) {
    if (!CloudMarker::isValidAccountId(accountId))
        return nullptr;
    // The registered store is preferred, so that an account already open is not given a second
    // store object for the same folder name.
    if (ContextObjectPtr store =
            ContextManagement::sharedInstance().fileContextWithName(ContextObjectFactory::dropboxPrefix() + accountId))
        return store;
    return ContextObjectFactory::fileContextDropboxWithAccountID(accountId);
}

void DropboxStoreLookup::markFirstUse(const std::shared_ptr<ContextObject>& store) {
    if (store)
        store->markFirstUse();
}

void DropboxStoreLookup::reconcileCompleted(const std::shared_ptr<ContextObject>& store) {
    if (store)
        store->clearFirstUse();
}
