/*
 * Builds a period from its texts and length; the values fill the fields in declaration order, so
 * reordering the three text fields would swap them without a compile error.
 */
#include "sharing/SharingAvailableTimeManagerObject.h"

SharingAvailableTimeManagerObject SharingAvailableTimeManagerObject::itemWithTile(const QString& title,
                                                                                  const QString& desc,
                                                                                  const QString& sumary,
                                                                                  qint64 availablePeriod) {
    return {title, desc, sumary, availablePeriod};
}
