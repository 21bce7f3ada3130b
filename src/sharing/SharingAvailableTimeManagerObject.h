#pragma once

#include <QString>

// One period a share may stay readable: its label, its summary and its length in minutes.
class SharingAvailableTimeManagerObject {
public:
    [[nodiscard]] static SharingAvailableTimeManagerObject itemWithTile(const QString& title, const QString& desc,
                                                                        const QString& sumary, qint64 availablePeriod);

    QString title;
    QString description; // the list leaves it empty
    QString sumary;
    qint64 availablePeriod = 0;
};
