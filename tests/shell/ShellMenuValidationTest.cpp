#include "shell/logic/ShellMenuValidation.h"

#include <gtest/gtest.h>

#include <set>

namespace {

std::set<MenuCommand> enabledIn(const ShellMenuState& state) {
    std::set<MenuCommand> enabled;
    for (int i = 0; i <= static_cast<int>(MenuCommand::contactUs); ++i) {
        if (ShellMenuValidation::isEnabled(static_cast<MenuCommand>(i), state))
            enabled.insert(static_cast<MenuCommand>(i));
    }
    return enabled;
}

std::set<MenuCommand> allBut(std::initializer_list<MenuCommand> left) {
    std::set<MenuCommand> all;
    for (int i = 0; i <= static_cast<int>(MenuCommand::contactUs); ++i)
        all.insert(static_cast<MenuCommand>(i));
    for (MenuCommand command : left)
        all.erase(command);
    return all;
}

TEST(ShellMenuValidationTest, EveryCommandByState) {
    using C = MenuCommand;
    struct Case {
        const char* what;
        ShellMenuState state; // open, passcode set up, busy, wizard up, items selected
        std::set<MenuCommand> enabled;
    };
    const Case cases[] = {
        {"closed",
         {false, true, false, false, false},
         {C::resetPassword, C::resetquiVernDataContainer, C::connectWithUs, C::rateInMacAppStore}},
        {"closed, no passcode yet",
         {false, false, false, false, false},
         {C::resetquiVernDataContainer, C::connectWithUs, C::rateInMacAppStore}},
        {"open, nothing selected", {true, true, false, false, false}, allBut({C::exportCSVSelected, C::shareSelected})},
        {"open, items selected", {true, true, false, false, true}, allBut({})},
        {"open while busy", {true, true, true, false, true}, allBut({C::changePassword, C::resetPassword})},
        {"open with a wizard up",
         {true, true, false, true, false},
         allBut({C::changePassword, C::resetPassword, C::exportCSVSelected, C::shareSelected})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(enabledIn(c.state), c.enabled);
    }
}

} // namespace
