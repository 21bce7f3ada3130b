/*
 * Expands four button presses into every combination of their properties, and separately picks the
 * passcode out of a list of candidates by running caller-supplied checks. It holds no state and
 * does not own the buttons.
 */
#include "store/passcodes/WexDotUtils.h"

QString WexDotUtils::goodWexdotPasswordFromPasswords(const QString& entry, const QList<Check>& checks) {
    // Empty parts are kept: "12,,34" gives three candidates, the middle one empty.
    return goodWexdotPasswordFromPasswordsArray(entry.split(QLatin1Char(',')), checks);
}

QString WexDotUtils::goodWexdotPasswordFromPasswordsArray(const QStringList& candidates, const QList<Check>& checks) {
    QString result;
    for (const QString& candidate : candidates) {
        for (const Check& check : checks) {
            // An empty std::function is skipped, since calling it would throw.
            if (check && check(candidate)) {
                result = candidate;
                // Leaves only the loop over checks; later candidates are still tried and may
                // replace the result.
                break;
            }
        }
    }
    return result;
}

QStringList WexDotUtils::allWexdotPasswordsToCheckWithWexdotArray(const QList<const WexDotButton*>& buttons) {
    QStringList candidates;
    if (buttons.size() < 4)
        return candidates;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            for (int c = 0; c < 3; ++c)
                for (int d = 0; d < 3; ++d)
                    candidates.append(passwordForButtonProperties(a, b, c, d, buttons));
    return candidates;
}

QString WexDotUtils::passwordForButtonProperties(int property1, int property2, int property3, int property4,
                                                 const QList<const WexDotButton*>& buttons) {
    if (buttons.size() < 4)
        return {};
    // The first four pointers must not be null; further buttons are ignored.
    return buttons[0]->valueForProperty(property1) + buttons[1]->valueForProperty(property2) +
           buttons[2]->valueForProperty(property3) + buttons[3]->valueForProperty(property4);
}
