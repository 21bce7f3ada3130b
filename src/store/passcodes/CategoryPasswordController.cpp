/*
 * Keeps one process-wide provider behind a mutex and asks it afresh for the current category on
 * each call.
 */
#include "store/passcodes/CategoryPasswordController.h"

#include <QMutex>

namespace {
QMutex providerMutex;
CategoryPasswordController::Provider currentProvider;
} // namespace

void CategoryPasswordController::setCurrentCategoryProvider(Provider provider) {
    QMutexLocker lock(&providerMutex);
    currentProvider = std::move(provider);
}

std::shared_ptr<CategoryPasswordController> CategoryPasswordController::currentCategory() {
    // Copied under the lock but called outside it: a provider that itself calls
    // setCurrentCategoryProvider() would otherwise deadlock on the non-recursive mutex.
    Provider provider;
    {
        QMutexLocker lock(&providerMutex);
        provider = currentProvider;
    }
    return provider ? provider() : nullptr;
}
