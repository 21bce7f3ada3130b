#pragma once

#include "model/categories/CategoryInteractionController.h"
#include "store/records/ManagedObjectContext.h"

#include <QString>

#include <memory>

// The category that receives an import from outside (CSV rows, stored passwords): a new category of the local
// store, placed first.
class ImportCategory {
public:
    // The local store's database, opened when needed; nullptr when it can't be.
    [[nodiscard]] static std::shared_ptr<ManagedObjectContext> localContext();
    // Made at order 0, saved and its category file written; nothing (and nothing left behind) when either failed.
    [[nodiscard]] static CatICPtr create(const QString& name);
    // Removes an import that could not be completed, with the items already made in it.
    static void discard(const CatICPtr& category);

    // What the user is told when the category, or an item in it, could not be made.
    [[nodiscard]] static QString creationFailedMessage();
    [[nodiscard]] static QString itemFailedMessage();
};
