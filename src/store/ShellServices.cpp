/*
 * Keeps the current shell implementation behind a mutex, creates the default one on demand, and
 * gives that default its log-only alerts. Callers receive a shared pointer, so an implementation
 * replaced through setInstance() lives on until its last user lets go of it.
 */
#include "store/ShellServices.h"

#include "platform/Log.h"

#include <QMutex>

namespace {
QMutex instanceMutex;
std::shared_ptr<ShellServices> current;
} // namespace

std::shared_ptr<ShellServices> ShellServices::instance() {
    QMutexLocker lock(&instanceMutex);
    if (!current)
        current = std::make_shared<ShellServices>();
    return current;
}

void ShellServices::setInstance(std::shared_ptr<ShellServices> services) {
    QMutexLocker lock(&instanceMutex);
    current = std::move(services);
}

void ShellServices::displayCriticalWithTitle(const QString& title, const QString& message) {
    QV_LOG(QStringLiteral("%1: %2").arg(title, message));
}

void ShellServices::displayWarningWithTitle(const QString& title, const QString& message) {
    QV_LOG(QStringLiteral("%1: %2").arg(title, message));
}

void ShellServices::presentError(const Error& error) {
    QV_LOG(error.description());
}
