/*
 * Lets a door leave its decisions to another object: which keypad to show, whether a passcode is
 * right and what follows a move. Only the passcode check and the keypad's kind must be
 * implemented; the other calls do nothing or answer false by default.
 */
#pragma once

#include <QString>
#include <QVariant>

class DoorContainerController;

// The side of a door that decides: a door shows its keypad and animates, the controller inside it checks the
// passcode and is told of every move.
class DoorContainedViewController {
public:
    virtual ~DoorContainedViewController() = default;

    // Returns no verdict: the implementer answers by calling the door's openDoorWithAnimation or
    // authenticationFailedWithAnimation.
    virtual void doorAuthenticateWithPassword(DoorContainerController* door, const QString& password) = 0;
    // The door asks already in its constructor, so the answer must be ready by then.
    [[nodiscard]] virtual QString doorPasswordType(DoorContainerController* door) = 0;
    virtual void doorDidOpen(DoorContainerController* door) { (void)door; }
    virtual void doorWillOpen(DoorContainerController* door) { (void)door; }
    virtual void doorDidClose(DoorContainerController* door) { (void)door; }
    virtual void doorWillClose(DoorContainerController* door) { (void)door; }
    [[nodiscard]] virtual bool doorNeedChangePasswordCapability() { return false; }
    virtual void doorChangePasswordRequiered() {}
    virtual void doorSetupPasswordPressed() {}
    virtual void doorResetPasswordPressed() {}
    [[nodiscard]] virtual bool doorMustOpenOnPasswordTypeChange(const QVariant& passwordObject) {
        (void)passwordObject;
        return false;
    }
    // Asked only when doorMustOpenOnPasswordTypeChange has answered false.
    [[nodiscard]] virtual bool doorMustRefreshPasswordTypeOnPasswordTypeChange(const QVariant& passwordObject) {
        (void)passwordObject;
        return false;
    }
    [[nodiscard]] virtual bool doorMustTakeFirstResponderWhenApplicationBecomesActive(DoorContainerController* door) {
        (void)door;
        return false;
    }
};
