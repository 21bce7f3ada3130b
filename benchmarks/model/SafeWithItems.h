/*
 * Builds a throwaway safe for benchmarks that need many items with little in them. The constructor
 * points the home at a temporary directory, sets and enters a main password, then writes plain
 * records straight into the context and saves them together. The destructor undoes this in the
 * process-wide singletons, so only one such safe can be alive at a time.
 */
#pragma once

#include "model/categories/CategoryInteractionController.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "store/passcodes/AuthenticationManagement.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"
#include "store/crypto/CryptoHelper.h"
#include "store/records/ManagedObjectContext.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassMain.h"

#include <QTemporaryDir>

// An open safe whose local store holds one category of `items` items with encrypted titles; `lastItem` is the
// last one made.
struct SafeWithItems {
    QTemporaryDir dir;
    CatICPtr category;
    ManagedObjectPtr lastItem;
    explicit SafeWithItems(int items) {
        Paths::setHome(dir.path());
        UserDefaults::resetSharedInstance();
        ContextManagement& registry = ContextManagement::sharedInstance();
        const auto context = registry.managedObjectContextForType(ContextObjectFactory::fileContextDefault(), true);
        const QString passcode = QStringLiteral("bench passcode");
        // Any failure here returns with `category` and `lastItem` null; callers check `category`
        // before using the safe.
        if (!context ||
            !PasswordClass::mainPassword()->setPasswordForTheFirstTime(passcode, PasswordClass::LongPassword, {}, {},
                                                                       {}, {}) ||
            !AuthenticationManagement::authenticateWithMainPassword(passcode))
            return;
        category = CategoryInteractionController::CatICNewinMoc(context, 1.0);
        const QString device = CryptoHelper::getDeviceID();
        for (int i = 0; i < items; ++i) {
            // With 10000 items the orders run from 0 to 9999 and `lastItem` ends as "Item number
            // 9999"; with 0 items it stays null although `category` is set.
            lastItem = context->insertNewObject(QStringLiteral("ITEM"));
            lastItem->setValue(QStringLiteral("ITEM_ID"), CryptoHelper::getUUID());
            // The record is tied to its category by the category's identifier, which is what this
            // column receives.
            lastItem->setValue(QStringLiteral("CAT_NAME"), *category->catID());
            lastItem->setValue(QStringLiteral("ENCRYPT_DEVICE"), device);
            lastItem->setValue(QStringLiteral("ORDER"), double(i));
            lastItem->setValue(QStringLiteral("STATUS"), 1);
            (void)lastItem->setEncryptedText(QStringLiteral("ENC_ITEM_NAME"), QStringLiteral("Item number %1").arg(i));
        }
        (void)context->save();
    }
    ~SafeWithItems() {
        // Both handles are released before the log-out and the registry reset.
        lastItem.reset();
        category.reset();
        (void)AuthenticationManagement::logOut();
        ContextManagement::resetSharedInstance();
        UserDefaults::resetSharedInstance();
        Paths::setHome(QString());
    }
    SafeWithItems(const SafeWithItems&) = delete;
    SafeWithItems& operator=(const SafeWithItems&) = delete;
};
