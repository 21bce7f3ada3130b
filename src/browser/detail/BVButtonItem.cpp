/*
 * Builds button models by value. Labels and titles both pass through setLabel, so the text given
 * to a factory is a translation key and label() returns the result; an image button's label stays
 * empty.
 */
#include "browser/detail/BVButtonItem.h"

#include "store/resources/LocaleManager.h"

BVButtonItem BVButtonItem::itemWithLabel(const QString& label) {
    BVButtonItem button;
    button.setLabel(label);
    return button;
}

BVButtonItem BVButtonItem::itemWithTitle(const QString& title, Action action) {
    BVButtonItem button = itemWithLabel(title);
    button.setAction(std::move(action));
    return button;
}

BVButtonItem BVButtonItem::itemWithImage(const QIcon& image, Action action) {
    BVButtonItem button;
    button.setImage(image);
    button.setAction(std::move(action));
    return button;
}

void BVButtonItem::setLabel(const QString& label) {
    label_ = LocaleManager::translate(label);
}
