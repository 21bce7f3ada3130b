/*
 * Checks which menu commands are enabled in eight states of the shell. For each table row,
 * enabledIn() asks the validator about each command in turn and collects the accepted ones. The
 * result must equal the row's set exactly, so a command wrongly enabled fails as surely as one
 * wrongly disabled. Closed states list their commands outright, while open states start from the
 * full set and subtract.
 */
#include "shell/logic/ShellMenuValidation.h"

#include <gtest/gtest.h>

#include <set>

namespace {

std::set<MenuCommand> enabledIn(const ShellMenuState& state) {
    std::set<MenuCommand> enabled;
    // Relies on the commands being numbered from 0 with quit last: one declared after quit would
    // be left out here and in allBut() alike, so no row would notice it.
    for (int i = 0; i <= static_cast<int>(MenuCommand::quit); ++i) {
        if (ShellMenuValidation::isEnabled(static_cast<MenuCommand>(i), state))
            enabled.insert(static_cast<MenuCommand>(i));
    }
    return enabled;
}

std::set<MenuCommand> allBut(std::initializer_list<MenuCommand> left) {
    std::set<MenuCommand> all;
    for (int i = 0; i <= static_cast<int>(MenuCommand::quit); ++i)
        all.insert(static_cast<MenuCommand>(i));
    for (MenuCommand command : left)
        all.erase(command);
    return all;
}

TEST(ShellMenuValidationTest, EveryCommandByState) {
    using C = MenuCommand;
    struct Case {
        const char* what;
        // Rows may leave out trailing flags, which then take the struct's own defaults.
        ShellMenuState state; // open, passcode set up, busy, wizard up, items selected, text focus, takes items
        std::set<MenuCommand> enabled;
    };
    const std::set<MenuCommand> unselected = {C::exportCSVSelected, C::shareSelected, C::togglePreviewPanel, C::copy,
                                              C::deleteSelection};
    // Takes away the five commands that need a selection on top of those in more; the wizard row
    // thus loses seven.
    const auto allButUnselectedAnd = [&unselected](std::initializer_list<MenuCommand> more) {
        std::set<MenuCommand> enabled = allBut(more);
        for (MenuCommand command : unselected)
            enabled.erase(command);
        return enabled;
    };
    const Case cases[] = {
        {"closed",
         {false, true, false, false, false},
         {C::changePassword, C::resetPassword, C::resetquiVernDataContainer, C::connectWithUs, C::rateInMacAppStore,
          C::quit}},
        {"closed, no passcode yet",
         {false, false, false, false, false},
         {C::resetquiVernDataContainer, C::connectWithUs, C::rateInMacAppStore, C::quit}},
        {"closed, typing in a text field",
         {false, true, false, false, false, true},
         {C::changePassword, C::resetPassword, C::resetquiVernDataContainer, C::connectWithUs, C::rateInMacAppStore,
          C::quit, C::copy, C::paste, C::deleteSelection, C::selectAll}},
        {"open, nothing selected", {true, true, false, false, false}, allButUnselectedAnd({})},
        {"open, items selected", {true, true, false, false, true}, allBut({})},
        {"open, in a category that takes no items",
         {true, true, false, false, true, false, false},
         allBut({C::createNewCreation})},
        {"open while busy", {true, true, true, false, true}, allBut({C::changePassword, C::resetPassword})},
        {"open with a wizard up",
         {true, true, false, true, false},
         allButUnselectedAnd({C::changePassword, C::resetPassword})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(enabledIn(c.state), c.enabled);
    }
}

} // namespace
