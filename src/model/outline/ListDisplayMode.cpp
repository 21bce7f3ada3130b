/*
 * Makes list modes through the inherited setTitle(); the secondary key stays empty and unsecured
 * until set.
 */
#include "model/outline/ListDisplayMode.h"

std::shared_ptr<ListDisplayMode> ListDisplayMode::displayModeWithTitle(const QString& title, const QString& iconName,
                                                                       int type) {
    auto mode = std::make_shared<ListDisplayMode>();
    mode->setTitle(title, iconName, type);
    return mode;
}
