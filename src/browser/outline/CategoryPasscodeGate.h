#pragma once

#include "platform/NotificationCenter.h"
#include "shell/keypads/KeyboardInputViewController.h"
#include "shell/keypads/KeyboardInputViewControllerDelegate.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class CategoryInteractionController;

// Asks for the passcode of one given category before a command changes it. A category that has no passcode of
// its own, or whose door is open, passes at once; a locked one gets its own keypad in a popover, and the command
// runs only once that category's passcode was typed. A wrong entry clears the keypad and keeps it open; closing
// the popover drops the command. The category is not opened by the check.
class CategoryPasscodeGate : public QObject, public KeyboardInputViewControllerDelegate {
    Q_OBJECT
public:
    using CategoryPtr = std::shared_ptr<CategoryInteractionController>;

    // Whether the category has a passcode of its own that was not typed in this session (the current
    // category's door counts when it stands for the same record).
    [[nodiscard]] static bool isLockedProtected(const CategoryPtr& category);
    // Whether a keypad entry of that kind matches the stored digest; a dot-pattern entry is a list of candidates.
    [[nodiscard]] static bool entryMatches(const QString& passwordType, const QString& digest, const QString& entry);
    // The stored digest and kind of the category's own passcode (empty when there is none).
    [[nodiscard]] static QString passwordDigest(const CategoryPtr& category);
    [[nodiscard]] static QString passwordType(const CategoryPtr& category);

    // Runs `granted` at once, or after the category's passcode was typed in a popover under `anchor`. Answers the
    // gate showing the keypad (owned by the keypad), or nullptr when it passed at once.
    static CategoryPasscodeGate* ask(const CategoryPtr& category, QObject* anchor, std::function<void()> granted);

    [[nodiscard]] KeyboardInputViewController* keypad() const { return keypad_; }

    void keyboardInputDidKeyPassword(KeyboardInputViewController* keypad, const QString& password) override;

private:
    CategoryPasscodeGate(const CategoryPtr& category, std::function<void()> granted);

    CategoryPtr category_;
    std::function<void()> granted_;
    QPointer<KeyboardInputViewController> keypad_;
    NotificationObserver popoverClosed_;
};
