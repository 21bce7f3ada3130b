/*
 * Decides whether a category's own passcode still stands in the way of a command and, if it does,
 * holds the command back until the right entry is typed. ask() is the way in: it runs the command
 * straight away or hands it to a new gate that becomes the delegate of a keypad in a popover. Each
 * typed entry comes back through keyboardInputDidKeyPassword(), which hashes it and compares it
 * with the category's stored digest. The current category is consulted as shared state, since its
 * open door counts for the same record.
 */
#include "browser/outline/CategoryPasscodeGate.h"

#include "model/categories/CategoryInteractionController.h"
#include "model/categories/CurrentCategoryManager.h"
#include "shell/keypads/KeyboardInputViewController.h"
#include "shell/logic/WindowManager.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassCategory.h"
#include "store/passcodes/WexDotUtils.h"

namespace {

// Compares two digests without stopping at the first difference.
bool sameDigest(const QString& a, const QString& b) {
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    // An empty digest equals nothing, not even another empty one. The loop below also relies on
    // the equal lengths checked here.
    if (x.isEmpty() || x.size() != y.size()) {
        return false;
    }
    unsigned char diff = 0;
    for (qsizetype i = 0; i < x.size(); ++i) {
        // Equal bytes give 0 and any differing bit stays set: 0x61 against 0x63 leaves 0x02,
        // whatever follows.
        diff |= static_cast<unsigned char>(x[i] ^ y[i]);
    }
    return diff == 0;
}

} // namespace

bool CategoryPasscodeGate::isLockedProtected(const CategoryPtr& category) {
    if (!category || category->isSmartView() || !category->isDoubleProtected() || category->isUserLoggued()) {
        return false;
    }
    const CategoryPtr& current = CurrentCategoryManager::sharedInstance().currentCategoryIC();
    // Two controller objects can stand for one record, so the ids are compared; an unset id never
    // counts as the same record.
    const bool sameRecord = current && current != category && current->catID() && current->catID() == category->catID();
    return !(sameRecord && current->isUserLoggued());
}

bool CategoryPasscodeGate::entryMatches(const QString& passwordType, const QString& digest, const QString& entry) {
    if (digest.isEmpty() || entry.isEmpty()) {
        return false;
    }
    // The stored digest is the MD5 of the passcode, so a candidate is hashed before it is
    // compared.
    const auto check = [&digest](const QString& candidate) { return sameDigest(CryptoHelper::md5(candidate), digest); };
    if (passwordType == PasswordClass::WexDot) {
        return !WexDotUtils::goodWexdotPasswordFromPasswords(entry, {check}).isEmpty();
    }
    return check(entry);
}

QString CategoryPasscodeGate::passwordDigest(const CategoryPtr& category) {
    return category ? category->getPasswordImageWithKey(DataKeyFactory::ConfigurationDeviceID).value_or(QString())
                    : QString();
}

QString CategoryPasscodeGate::passwordType(const CategoryPtr& category) {
    return category ? category->decryptedAttribute(PasswordClassCategory::TypeAttribute).value_or(QString())
                    : QString();
}

CategoryPasscodeGate::CategoryPasscodeGate(const CategoryPtr& category, std::function<void()> granted)
    : category_(category), granted_(std::move(granted)) {}

CategoryPasscodeGate* CategoryPasscodeGate::ask(const CategoryPtr& category, QObject* anchor,
                                                std::function<void()> granted) {
    if (!isLockedProtected(category)) {
        if (granted) {
            granted();
        }
        return nullptr;
    }
    auto* gate = new CategoryPasscodeGate(category, std::move(granted));
    KeyboardInputViewController* keypad =
        KeyboardInputViewController::keyboardInputVCforType(passwordType(category), false);
    keypad->setObjectName(QStringLiteral("categoryPasscodeKeypad"));
    keypad->setDelegate(gate);
    // The gate lives as long as its keypad: closing the popover drops both, and the command with them.
    gate->setParent(keypad);
    gate->keypad_ = keypad;
    WindowManager::sharedInstance().showPopoverWithController(keypad, anchor, false);
    // The popover hands its content back when it closes, whoever closes it: the keypad goes then.
    gate->popoverClosed_ = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("popoverDidClose"),
        [keypad](const Notification&) {
            // The notification comes for other popovers too, so the keypad goes only once it is no
            // longer the shown content. The gate, its child, and an unused command go with it.
            if (WindowManager::sharedInstance().popoverContent() != keypad) {
                keypad->deleteLater();
            }
        },
        {}, keypad);
    keypad->makeKeyboardFirstResponder();
    return gate;
}

void CategoryPasscodeGate::keyboardInputDidKeyPassword(KeyboardInputViewController* keypad, const QString& password) {
    if (!entryMatches(passwordType(category_), passwordDigest(category_), password)) {
        if (keypad) {
            keypad->clearPassword();
        }
        return;
    }
    // The command is moved into a local because closing the popover can lead to the deletion of
    // the keypad and this gate. The emptied member also keeps a second matching entry from running
    // it again.
    std::function<void()> granted = std::move(granted_);
    granted_ = nullptr;
    WindowManager::sharedInstance().closePopover();
    if (granted) {
        granted();
    }
}
