#include "store/services/StoreServices.h"

#include "platform/SharedInstance.h"

namespace {
SharedInstance<StoreServices> installed;
} // namespace

StoreServices& StoreServices::instance() {
    return installed.get();
}

void StoreServices::setInstance(std::unique_ptr<StoreServices> services) {
    installed.set(std::move(services));
}
