#pragma once

#include "sharing/SharingAvailableTimeManagerObject.h"

#include <QList>

#include <optional>

// The periods a share may stay readable, and the current one, kept in the user default "sharingAvailable"
// (minutes; a missing value or 0 stands for 24 hours).
class SharingAvailableTimeManager {
public:
    static SharingAvailableTimeManager& sharedInstance();

    // 10, 30 and 60 minutes, 24 hours, 3 days and a week, in that order; new objects on every call.
    [[nodiscard]] QList<SharingAvailableTimeManagerObject> availableValues() const;
    // Nothing when the stored value is none of the periods.
    [[nodiscard]] std::optional<SharingAvailableTimeManagerObject> currentSharingAvailableTimeManagerObject() const;
    // Answers whether the choice could be stored.
    bool setCurrentSharingAvailableTimeManagerObject(const SharingAvailableTimeManagerObject& period);

    static constexpr qint64 defaultMinutes = 1440;
};
