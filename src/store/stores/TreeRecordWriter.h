#pragma once

#include "store/records/ManagedObject.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class ManagedObjectContext;

// Turns the dictionary of a category or item information file into the record it describes: the record of the
// directory's identifier is created when the database lacks it and updated otherwise. Shared by the tree readers
// and by the store's handling of incoming changes. Main thread (the context's thread).
class TreeRecordWriter {
public:
    struct Outcome {
        ManagedObjectPtr record;
        bool created = false;
        bool changed = false;
    };

    // The identifier of a tree directory ("c_"/"i_" followed by a UUID, any case), upper-case; none for a name
    // of any other form.
    [[nodiscard]] static std::optional<QString> idFromDirectoryName(const QString& name, const QString& prefix);

    // The one record with the identifier; with several, the first (by key) and a report, so that changes keep
    // landing on the same record instead of multiplying them.
    [[nodiscard]] static ManagedObjectPtr categoryWithID(ManagedObjectContext& context, const QString& categoryId);
    [[nodiscard]] static ManagedObjectPtr itemWithID(ManagedObjectContext& context, const QString& itemId);

    // The dictionary carries the directory's identifier whatever its own says, so the record is found again by the
    // directory that names it. Nothing is saved. An item with more fields than any template gives no record.
    static Outcome updateOrCreateCategory(ManagedObjectContext& context, const QString& categoryId,
                                          QVariantMap dictionary);
    static Outcome updateOrCreateItem(ManagedObjectContext& context, const QString& categoryId, const QString& itemId,
                                      QVariantMap dictionary);
};
