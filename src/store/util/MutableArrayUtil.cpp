/*
 * Guards list appends by the validity of the QVariant, so an empty but valid string is still
 * appended.
 */
#include "store/util/MutableArrayUtil.h"

bool MutableArrayUtil::addObjectIfNotNil(QVariantList& array, const QVariant& object) {
    if (!object.isValid())
        return false;
    array.append(object);
    return true;
}
