#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// One button of the WexDot keypad: each of its three properties gives a text.
class WexDotButton {
public:
    virtual ~WexDotButton() = default;
    [[nodiscard]] virtual QString valueForProperty(int index) const = 0;
};

// Turns the candidates of a WexDot entry into the one passcode that passes.
class WexDotUtils {
public:
    using Check = std::function<bool(const QString&)>;

    // The entry is split at every "," into candidates.
    [[nodiscard]] static QString goodWexdotPasswordFromPasswords(const QString& entry, const QList<Check>& checks);
    // Each candidate in order is tried with each check in order until one accepts it; when several candidates
    // pass, the last one wins. None: the empty text.
    [[nodiscard]] static QString goodWexdotPasswordFromPasswordsArray(const QStringList& candidates,
                                                                      const QList<Check>& checks);

    // The 81 candidates of four buttons, the first button's property index varying slowest.
    [[nodiscard]] static QStringList
    allWexdotPasswordsToCheckWithWexdotArray(const QList<const WexDotButton*>& buttons);
    [[nodiscard]] static QString passwordForButtonProperties(int property1, int property2, int property3, int property4,
                                                             const QList<const WexDotButton*>& buttons);
};
