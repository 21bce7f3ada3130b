#pragma once

#include "model/outline/DisplayMode.h"

#include <QList>
#include <QString>

#include <memory>

// A titled group of display modes, as a chooser shows them.
class DisplayModeFamily {
public:
    // Title and description are translated through the main string table.
    [[nodiscard]] static std::shared_ptr<DisplayModeFamily>
    familyWithName(const QString& title, const QString& description, const QList<DisplayModePtr>& displayModes);

    [[nodiscard]] QString title() const { return title_; }
    [[nodiscard]] QString description() const { return description_; }
    [[nodiscard]] const QList<DisplayModePtr>& displayModes() const { return displayModes_; }

private:
    QString title_;
    QString description_;
    QList<DisplayModePtr> displayModes_;
};

using DisplayModeFamilyPtr = std::shared_ptr<DisplayModeFamily>;
