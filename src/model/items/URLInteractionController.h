#pragma once

#include "model/items/FieldInteractionController.h"

#include <QString>

#include <memory>

class ItemInterationController;

// The address, user-name and password fields of one side of an item, grouped for opening the address in the
// browser. It does not keep the item controller alive.
class URLInteractionController {
public:
    [[nodiscard]] static std::shared_ptr<URLInteractionController>
    URLICWithURL(FieldICPtr urlFieldIC, FieldICPtr usernameFieldIC, FieldICPtr passwordFieldIC,
                 const std::shared_ptr<ItemInterationController>& coordinatorItemIC);

    [[nodiscard]] const FieldICPtr& usernameFieldIC() const { return usernameFieldIC_; }
    [[nodiscard]] const FieldICPtr& passwordFieldIC() const { return passwordFieldIC_; }
    [[nodiscard]] const FieldICPtr& URLFieldIC() const { return urlFieldIC_; }
    [[nodiscard]] std::shared_ptr<ItemInterationController> coordinatorItemIC() const {
        return coordinatorItemIC_.lock();
    }

    // The address field's text, as the user typed it.
    [[nodiscard]] QString visibleURL() const;
    // The address its form paths were recorded for when there is one, else the visible address.
    [[nodiscard]] QString bestURL() const;
    // The visible address in the form the browser may open (http, https or ftp); "" for any other scheme.
    [[nodiscard]] QString openableURL() const;
    // Strength of the password field's text (0 to 5).
    [[nodiscard]] int passwordSecurityLevel() const;

    // Records the user name (or password) a web form took, the form path it came from and the address it was
    // recorded at, then commits the item without notifications. False when nothing was written or the commit
    // failed.
    bool setUsername(const QString& text, const QString& javaPath, const QString& url);
    bool setPassword(const QString& text, const QString& javaPath, const QString& url);
    // Forgets the form paths of both fields and the address they were recorded at, then commits.
    bool resetAssociatedInformation();
    // Marks the item changed (not visible on its card, no count change) and commits it without notifications;
    // false when the item controller is gone or the commit failed.
    bool commitChanges();

private:
    bool setFormValue(const FieldICPtr& field, const QString& text, const QString& javaPath, const QString& url);

    FieldICPtr usernameFieldIC_;
    FieldICPtr passwordFieldIC_;
    FieldICPtr urlFieldIC_;
    std::weak_ptr<ItemInterationController> coordinatorItemIC_;
};
