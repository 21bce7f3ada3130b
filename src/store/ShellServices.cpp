#include "store/ShellServices.h"

#include "platform/Log.h"

void ShellServices::displayCriticalWithTitle(const QString& title, const QString& message) {
    QV_LOG(QStringLiteral("%1: %2").arg(title, message));
}

void ShellServices::displayWarningWithTitle(const QString& title, const QString& message) {
    QV_LOG(QStringLiteral("%1: %2").arg(title, message));
}

void ShellServices::presentError(const Error& error) {
    QV_LOG(error.description());
}
