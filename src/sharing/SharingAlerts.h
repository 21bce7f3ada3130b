#pragma once

#include "store/services/ReplaceableService.h"

#include <QString>

#include <functional>

// How the sharing service shows its alerts: a title, a message and one "OK" button whose press runs `onOk`. The
// shell installs the real alert; the default one hands the texts to the shell's warning and runs `onOk` at once.
class SharingAlerts : public ReplaceableService<SharingAlerts> {
public:
    virtual ~SharingAlerts() = default;
    virtual void showAlert(const QString& title, const QString& message, const std::function<void()>& onOk);
};
