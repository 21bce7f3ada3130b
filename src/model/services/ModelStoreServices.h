#pragma once

#include "store/services/StoreServices.h"

// The application's answers to the data upgrades the store layer asks for: the keys file before a log in, the
// upgrades that need the keys after it, a store's own upgrades once it opened, and the default categories of a new
// store. Everything else keeps the store layer's defaults. Installed once at start-up.
class ModelStoreServices : public StoreServices {
public:
    static void install();

    // The keys file moves to the current master key when it is older and the passcode passes the older check.
    void upgradeKeysFileBeforeLogIn(const std::shared_ptr<ContextObject>& store, const QString& password) override;
    // The built-in smart views, the category order and names, then the item re-encryption of the local store and
    // of the linked iCloud store when due (their pictures are made again at the next unlock). While the decoy safe
    // is open the real safe's keys are not loaded: the re-encryption waits for a log in to the real safe.
    void runUpgradesAfterLogIn() override;
    void runUpgradesAfterOpening(const std::shared_ptr<ContextObject>& store) override;
    void fillWithDefaultCategories(const std::shared_ptr<ContextObject>& store) override;
};
