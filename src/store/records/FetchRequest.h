#pragma once

#include "store/records/Predicate.h"

#include <QList>
#include <QString>
#include <QStringList>

// One key of an ordering: an attribute or key path ("ORDER", "TYPE_REL.NAME"), ascending or descending.
// Texts compare by code point; "no value" sorts before every value.
struct SortDescriptor {
    QString keyPath;
    bool ascending = true;
};

// What to fetch or count: records of one entity matching a predicate, in an order, at most a limit.
struct FetchRequest {
    QString entityName;
    Predicate predicate;
    QList<SortDescriptor> sortDescriptors;
    int fetchLimit = 0; // 0: no limit
    int fetchOffset = 0;
    // To-many relationships of the fetched records to load with them, in one query each for all of them.
    QStringList relationshipKeyPathsForPrefetching = {};
    // For long lists of which only a part is read: records not in the context yet come back with their key and
    // these attributes alone, and the rest of a record's row is read the first time something else of it is asked
    // for, together with the rows of the records around it in the answer. Without unsaved changes only
    // (otherwise the records come back whole).
    bool loadRowsOnFirstUse = false;
    QStringList attributesReadAtOnce = {};
    // The predicate keeps most of the entity's records: they are read by walking an index that holds the order of
    // the sort and testing each entry against the predicate, rather than looked up through the predicate and then
    // sorted in a temporary table (which grows faster than the list on long lists). The same answer either way.
    bool readInSortOrder = false;
};
