#pragma once

#include "shell/toolkit/BackgroundStyle.h"

#include <QColor>

// The colours of a count badge in an outline row, by the row's background: a grey pill with white text on a plain
// row, a white pill with the focus colour on a selected one.
namespace BadgeColors {

[[nodiscard]] QColor backgroundColorForBackgroundStyle(BackgroundStyle style);
[[nodiscard]] QColor textColorForBackgroundStyle(BackgroundStyle style);

} // namespace BadgeColors
