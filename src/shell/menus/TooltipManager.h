#pragma once

#include <QObject>
#include <QString>

// The translated tooltips of the main window's controls, in one place.
class TooltipManager : public QObject {
    Q_OBJECT
public:
    static TooltipManager& sharedInstance();

    [[nodiscard]] static QString tooltipForCreateItemButton();
    [[nodiscard]] static QString tooltipForMainActionButton();
    [[nodiscard]] static QString tooltipForToggleCategoryButton();
    [[nodiscard]] static QString tooltipForViewMode();
    [[nodiscard]] static QString tooltipForLockButton();
    [[nodiscard]] static QString tooltipForSearchField();
    [[nodiscard]] static QString tooltipForAddCategoryButton();
    [[nodiscard]] static QString tooltipForEditCategoryButton();
    [[nodiscard]] static QString tooltipForMoreActionButton();

    // The tooltip named by its operation ("tooltipForLockButton"); "" for an unknown name. Windows set their
    // controls' tooltips through it by name.
    [[nodiscard]] static QString tooltipNamed(const QString& name);

private:
    TooltipManager() = default;
};
