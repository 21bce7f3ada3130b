/*
 * Passes the texts to the shell's warning, then runs the follow-up, if given, before returning.
 */
#include "sharing/SharingAlerts.h"

#include "store/services/ShellServices.h"

void SharingAlerts::showAlert(const QString& title, const QString& message, const std::function<void()>& onOk) {
    ShellServices::instance()->displayWarningWithTitle(title, message);
    if (onOk)
        onOk();
}
