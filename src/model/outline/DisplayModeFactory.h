#pragma once

#include "model/outline/DisplayModeFamily.h"
#include "model/outline/ListDisplayMode.h"

#include <QList>
#include <QString>

// The display modes and families of the desktop, and the current mode remembered in the user defaults
// ("displayModeID", with "isListMode" as the fall-back). Every call makes new mode objects.
class DisplayModeFactory {
public:
    [[nodiscard]] static DisplayModePtr thumbnail();
    [[nodiscard]] static std::shared_ptr<ListDisplayMode> list();
    [[nodiscard]] static DisplayModePtr fullScreen();
    [[nodiscard]] static std::shared_ptr<ListDisplayMode> alphabeticalList();
    [[nodiscard]] static std::shared_ptr<ListDisplayMode> dashboardHistory();
    [[nodiscard]] static std::shared_ptr<ListDisplayMode> dashboardSecurity();
    [[nodiscard]] static std::shared_ptr<ListDisplayMode> dashboardLogins();
    [[nodiscard]] static std::shared_ptr<ListDisplayMode> dashboardCreationDate();
    [[nodiscard]] static std::shared_ptr<ListDisplayMode> dashboardItemSize();

    [[nodiscard]] static DisplayModeFamilyPtr standardFamily();
    [[nodiscard]] static DisplayModeFamilyPtr dashBoardFamily();
    // The standard family, then the dashboard family.
    [[nodiscard]] static QList<DisplayModeFamilyPtr> availableFamilies();
    // The modes of the available families, in family order.
    [[nodiscard]] static QList<DisplayModePtr> availableDisplayMode();
    // The first available mode with that identifier; nothing for an empty or unknown one.
    [[nodiscard]] static DisplayModePtr displayModeWithUniqueID(const QString& uniqueID);

    // The mode stored under "displayModeID" when it is available; else the list mode when "isListMode" is on;
    // else the thumbnail mode.
    [[nodiscard]] static DisplayModePtr currentDisplayMode();
    static void setCurrentDisplayMode(const DisplayModePtr& mode);
};
