#pragma once

#include "model/outline/DisplayMode.h"

// A list mode that shows one more property of each item under its title, masked when it is a secret.
class ListDisplayMode : public DisplayMode {
public:
    [[nodiscard]] static std::shared_ptr<ListDisplayMode> displayModeWithTitle(const QString& title,
                                                                               const QString& iconName, int type);

    [[nodiscard]] QString secondaryInformationKey() const { return secondaryInformationKey_; }
    void setSecondaryInformationKey(const QString& key) { secondaryInformationKey_ = key; }
    [[nodiscard]] bool isSecondaryInformationSecured() const { return secondaryInformationSecured_; }
    void setSecondaryInformationSecured(bool secured) { secondaryInformationSecured_ = secured; }

private:
    QString secondaryInformationKey_;
    bool secondaryInformationSecured_ = false;
};
