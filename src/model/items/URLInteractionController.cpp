/*
 * Groups three field controllers with their item, so that values captured from a web form are
 * written to the fields and committed in one step. The setters and the reset collect whether any
 * field accepted a write, then go through commitChanges(), which needs the item to be still alive.
 * Any of the three fields may be null: reads then use an empty string and writes skip that field.
 */
#include "model/items/URLInteractionController.h"

#include "model/items/ItemInterationController.h"
#include "model/text/StringUtil.h"
#include "store/passcodes/PasswordCheckerManager.h"

std::shared_ptr<URLInteractionController>
URLInteractionController::URLICWithURL(FieldICPtr urlFieldIC, FieldICPtr usernameFieldIC, FieldICPtr passwordFieldIC,
                                       const std::shared_ptr<ItemInterationController>& coordinatorItemIC) {
    auto triple = std::make_shared<URLInteractionController>();
    triple->urlFieldIC_ = std::move(urlFieldIC);
    triple->usernameFieldIC_ = std::move(usernameFieldIC);
    triple->passwordFieldIC_ = std::move(passwordFieldIC);
    // Stored as a weak pointer, so each use must lock it and handle an item that is already gone.
    triple->coordinatorItemIC_ = coordinatorItemIC;
    return triple;
}

QString URLInteractionController::visibleURL() const {
    return urlFieldIC_ ? urlFieldIC_->value().value_or(QString()) : QString();
}

QString URLInteractionController::bestURL() const {
    const QString recorded = urlFieldIC_ ? urlFieldIC_->urlPath().value_or(QString()) : QString();
    return recorded.isEmpty() ? visibleURL() : recorded;
}

QString URLInteractionController::openableURL() const {
    return StringUtil::makeUsableUrl(visibleURL());
}

int URLInteractionController::passwordSecurityLevel() const {
    return PasswordCheckerManager::securityLevelForPassword(
        passwordFieldIC_ ? passwordFieldIC_->value().value_or(QString()) : QString());
}

bool URLInteractionController::setFormValue(const FieldICPtr& field, const QString& text, const QString& javaPath,
                                            const QString& url) {
    bool written = false;
    if (field) {
        // The setter call stands to the left of `|| written` in the next lines because the other
        // order would skip it as soon as an earlier write succeeded.
        written = field->setValue(text);
        written = field->setJavaPath(javaPath) || written;
    }
    if (urlFieldIC_)
        written = urlFieldIC_->setURLPath(url) || written;
    // The commit runs even when no field was written, and the result is true only if both a write
    // and the commit succeeded.
    const bool committed = commitChanges();
    return written && committed;
}

bool URLInteractionController::setUsername(const QString& text, const QString& javaPath, const QString& url) {
    return setFormValue(usernameFieldIC_, text, javaPath, url);
}

bool URLInteractionController::setPassword(const QString& text, const QString& javaPath, const QString& url) {
    return setFormValue(passwordFieldIC_, text, javaPath, url);
}

bool URLInteractionController::resetAssociatedInformation() {
    bool written = false;
    for (const FieldICPtr& field : {passwordFieldIC_, usernameFieldIC_})
        if (field)
            written = field->setJavaPath(QString()) || written;
    if (urlFieldIC_)
        written = urlFieldIC_->setURLPath(QString()) || written;
    const bool committed = commitChanges();
    return written && committed;
}

bool URLInteractionController::commitChanges() {
    // The local shared pointer keeps the item alive across both calls below.
    const std::shared_ptr<ItemInterationController> item = coordinatorItemIC();
    if (!item)
        return false;
    item->changeOccuredAndIsVisibleInThumbnail(false, false);
    return item->commitChangesWithChangeNotification(false);
}
