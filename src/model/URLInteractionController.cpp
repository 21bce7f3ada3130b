/*
 * Bundles three field controllers with a weak link to their item's controller. The address is
 * worked out from its field at each call and not kept, so an edit shows in the next answer. A
 * missing field or value reads as an empty string.
 */
#include "model/URLInteractionController.h"

#include "model/ItemInterationController.h"
#include "model/StringUtil.h"

std::shared_ptr<URLInteractionController>
URLInteractionController::URLICWithURL(FieldICPtr urlFieldIC, FieldICPtr usernameFieldIC, FieldICPtr passwordFieldIC,
                                       const std::shared_ptr<ItemInterationController>& coordinatorItemIC) {
    auto triple = std::make_shared<URLInteractionController>();
    triple->urlFieldIC_ = std::move(urlFieldIC);
    triple->usernameFieldIC_ = std::move(usernameFieldIC);
    triple->passwordFieldIC_ = std::move(passwordFieldIC);
    triple->coordinatorItemIC_ = coordinatorItemIC;
    return triple;
}

QString URLInteractionController::visibleURL() const {
    return urlFieldIC_ ? urlFieldIC_->value().value_or(QString()) : QString();
}

QString URLInteractionController::bestURL() const {
    // A recorded address that is present but empty counts as none.
    const QString recorded = urlFieldIC_ ? urlFieldIC_->urlPath().value_or(QString()) : QString();
    return recorded.isEmpty() ? visibleURL() : recorded;
}

QString URLInteractionController::openableURL() const {
    return StringUtil::makeUsableUrl(visibleURL());
}
