/*
 * Concatenates texts through an empty separator: "ab", "c" gives "abc".
 */
#include "store/util/ArrayUtils.h"

QString ArrayUtils::concatenatedArrayString(const QStringList& strings) {
    return strings.join(QString());
}
