#include "shell/toolkit/BadgeColors.h"

#include <QGuiApplication>
#include <QPalette>

namespace BadgeColors {

namespace {
const QColor kGrey(167, 172, 182);
} // namespace

QColor backgroundColorForBackgroundStyle(BackgroundStyle style) {
    switch (style) {
    case BackgroundStyle::Dark:
    case BackgroundStyle::Lowered:
        return Qt::white;
    case BackgroundStyle::Light:
    case BackgroundStyle::Raised:
        break;
    }
    return kGrey;
}

QColor textColorForBackgroundStyle(BackgroundStyle style) {
    // The selected row's text takes the colour that marks keyboard focus.
    if (style == BackgroundStyle::Dark)
        return QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
    return Qt::white;
}

} // namespace BadgeColors
