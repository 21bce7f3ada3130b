#pragma once

#include <QString>

#include <functional>

// The renewal of the security questions that an older safe needs once, run at an unlock with the right passcode
// before the safe opens. The questions are replaced only when the new ones are saved, so an interrupted renewal
// leaves the old ones working and is offered again at the next unlock.
class SecurityQuestionUpgrade {
public:
    using Completion = std::function<void(bool success)>;

    // The safe has a passcode with questions that were not renewed yet. A safe without questions has nothing to
    // renew: it is marked done here.
    [[nodiscard]] static bool isNeeded();
    // Starts the renewal wizard for the main passcode; at its end the wizard is dismissed, the upgrade is marked
    // done on success, and the completion learns the outcome. False when the wizard could not be started (another
    // one runs); the completion then learns NO at once.
    static bool upgradeMavericksSecurityQuestionWithPassword(const QString& password, Completion completion);
};
