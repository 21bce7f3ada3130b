#pragma once

#include <QString>

// Stored text-alignment names of card layouts ("textAlignement") turned into alignment values.
class iOSMacFileRepresentation {
public:
    enum TextAlignment { Left = 0, Right = 1, Center = 2, Justified = 3, Natural = 4 };

    // "AlignmentLeft", "AlignmentRight", "AlignmentCenter", "AlignmentJustified", "AlignmentNatural" (letter case
    // included); anything else is Left.
    [[nodiscard]] static TextAlignment alignementFromString(const QString& name);
};
