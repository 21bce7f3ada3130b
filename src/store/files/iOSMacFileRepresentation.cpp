/*
 * Tests the name against four literals in turn; "AlignmentLeft" has no test of its own and reaches
 * the final return together with empty or unknown names.
 */
#include "store/files/iOSMacFileRepresentation.h"

iOSMacFileRepresentation::TextAlignment iOSMacFileRepresentation::alignementFromString(const QString& name) {
    if (name == QLatin1String("AlignmentRight"))
        return Right;
    if (name == QLatin1String("AlignmentCenter"))
        return Center;
    if (name == QLatin1String("AlignmentJustified"))
        return Justified;
    if (name == QLatin1String("AlignmentNatural"))
        return Natural;
    return Left;
}
