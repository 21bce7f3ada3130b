#pragma once

#include "model/FieldInteractionController.h"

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

private:
    FieldICPtr usernameFieldIC_;
    FieldICPtr passwordFieldIC_;
    FieldICPtr urlFieldIC_;
    std::weak_ptr<ItemInterationController> coordinatorItemIC_;
};
