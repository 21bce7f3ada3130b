/*
 * Fills a mode with its identifier, translated texts, icon and type, and supplies sort orders
 * where none were set. The untranslated title serves as identifier, so it stays the same whatever
 * the language.
 */
#include "model/outline/DisplayMode.h"

#include "store/resources/LocaleManager.h"
#include "store/files/iOSMacImage.h"

std::shared_ptr<DisplayMode> DisplayMode::displayModeWithTitle(const QString& title, const QString& iconName,
                                                               int type) {
    auto mode = std::make_shared<DisplayMode>();
    mode->setTitle(title, iconName, type);
    return mode;
}

void DisplayMode::setTitle(const QString& title, const QString& iconName, int type) {
    uniqueID_ = title;
    displayModeTitle_ = LocaleManager::translate(title);
    iconName_ = iconName;
    type_ = type;
}

void DisplayMode::setDisplayModeDescription(const QString& description) {
    displayModeDescription_ = description.isEmpty() ? description : LocaleManager::translate(description);
}

QImage DisplayMode::icon() const {
    return iOSMacImage::imageNamed(iconName_);
}

DisplayMode::SortDescriptor DisplayMode::sortingDescriptor() const {
    return sortingDescriptor_.value_or(SortDescriptor{QStringLiteral("title"), true, false});
}

DisplayMode::SortDescriptor DisplayMode::sortingFavoriteDescriptor() const {
    // Falls back in two steps: to the main order if one was set, else to "title" ascending.
    // Setting only the main order therefore changes the favourites' order too.
    return sortingFavoriteDescriptor_.value_or(sortingDescriptor());
}
