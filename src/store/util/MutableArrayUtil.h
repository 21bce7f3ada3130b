#pragma once

#include <QVariant>
#include <QVariantList>

// Operations that change an array.
class MutableArrayUtil {
public:
    // Appends `object` and answers true when it is something (a valid QVariant); otherwise leaves the array
    // as it is and answers false.
    static bool addObjectIfNotNil(QVariantList& array, const QVariant& object);
};
