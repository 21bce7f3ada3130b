#pragma once

#include <QString>

// One clearing choice as the settings offer it: a title, an optional description, the summary line, whether the
// guard is switched on and after how many seconds it clears.
struct PasteBoardManagerItemIOS {
    bool isActivated = false;
    QString title;
    QString description;
    QString sumary;
    double clearingPeriod = 0;

    // The texts come back translated; no description gives an empty one.
    [[nodiscard]] static PasteBoardManagerItemIOS itemWithTile(const QString& title, const QString& desc,
                                                               const QString& sumary, bool correspondingToMacActivated,
                                                               qint64 clearingPeriod);
};
