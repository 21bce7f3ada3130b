#pragma once

#include <QString>

#include <functional>

// One button of an alert: its label and what pressing it does (nothing when no action is given).
struct AlertButton {
    QString label;
    std::function<void()> action;
};
