/*
 * Builds passwords by drawing characters from the chosen classes and redrawing the whole text
 * until each chosen class appears. The settings live in the user defaults and are read through the
 * shared instance at generation time; the generating functions themselves are static and take
 * their options as arguments. Randomness flows from the system source through an unbiased index
 * draw into the alphabet, and a failure at the source travels back up as an empty password.
 */
#include "store/passcodes/PasswordGeneratorManager.h"

#include "platform/Log.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"

#include <openssl/rand.h>

namespace {

const QString kUpperCaseKey = QStringLiteral("PassGen0");
const QString kLowerCaseKey = QStringLiteral("PassGen1");
const QString kNumericKey = QStringLiteral("PassGen2");
const QString kSymbolKey = QStringLiteral("PassGen3");
const QString kLengthKey = QStringLiteral("PassGenNbChar");

// The function-local static is built on first use, so no other static object can reach it before
// it exists.
SharedInstance<PasswordGeneratorManager>& holder() {
    static SharedInstance<PasswordGeneratorManager> instance;
    return instance;
}

// False for an empty text, so an empty password fails the check of any selected class.
bool containsAny(const QString& text, const QString& characters) {
    for (const QChar c : text) {
        if (characters.contains(c))
            return true;
    }
    return false;
}

} // namespace

PasswordGeneratorManager& PasswordGeneratorManager::sharedInstance() {
    return holder().get();
}

void PasswordGeneratorManager::setSharedInstance(std::unique_ptr<PasswordGeneratorManager> instance) {
    holder().set(std::move(instance));
}

bool PasswordGeneratorManager::valueForKeyDefaultedWithYES(const QString& key) const {
    return UserDefaults::sharedInstance().boolForKey(key, true);
}

bool PasswordGeneratorManager::currentPasswordGeneratorUppercase() const {
    return valueForKeyDefaultedWithYES(kUpperCaseKey);
}

bool PasswordGeneratorManager::currentPasswordGeneratorLowercase() const {
    return valueForKeyDefaultedWithYES(kLowerCaseKey);
}

bool PasswordGeneratorManager::currentPasswordGeneratorNumeric() const {
    return valueForKeyDefaultedWithYES(kNumericKey);
}

bool PasswordGeneratorManager::currentPasswordGeneratorSymbol() const {
    return valueForKeyDefaultedWithYES(kSymbolKey);
}

int PasswordGeneratorManager::currentPasswordGeneratorNbChar() const {
    bool ok = false;
    const int length = UserDefaults::sharedInstance().value(kLengthKey).toInt(&ok);
    // The setter stores any length unchecked, so the lower bound is applied here on each read: a
    // stored 3 reads as 5, a stored 20 as 20. No upper bound is applied.
    return ok && length >= minimumLength ? length : minimumLength;
}

void PasswordGeneratorManager::setCurrentPasswordGeneratorUppercase(bool on) {
    UserDefaults::sharedInstance().setValue(kUpperCaseKey, on);
}

void PasswordGeneratorManager::setCurrentPasswordGeneratorLowercase(bool on) {
    UserDefaults::sharedInstance().setValue(kLowerCaseKey, on);
}

void PasswordGeneratorManager::setCurrentPasswordGeneratorNumeric(bool on) {
    UserDefaults::sharedInstance().setValue(kNumericKey, on);
}

void PasswordGeneratorManager::setCurrentPasswordGeneratorSymbol(bool on) {
    UserDefaults::sharedInstance().setValue(kSymbolKey, on);
}

void PasswordGeneratorManager::setCurrentPasswordGeneratorNbChar(int length) {
    UserDefaults::sharedInstance().setValue(kLengthKey, length);
}

QString PasswordGeneratorManager::generatePassword() {
    // A static function has no object of its own, so the options come from the shared instance,
    // including one put in place by setSharedInstance.
    const PasswordGeneratorManager& settings = sharedInstance();
    return generatePasswordWithNChar(
        settings.currentPasswordGeneratorNbChar(), settings.currentPasswordGeneratorLowercase(),
        settings.currentPasswordGeneratorUppercase(), settings.currentPasswordGeneratorNumeric(),
        settings.currentPasswordGeneratorSymbol());
}

QString PasswordGeneratorManager::generatePasswordWithNChar(int length, bool lowerCase, bool upperCase, bool numeric,
                                                            bool symbol) {
    // The minimum also lets the loop below end: with four classes at most, five characters always
    // have room for one of each. A shorter length could make the check impossible to pass.
    if (length < minimumLength)
        return {};
    const QString alphabet = alphabetWithLowerCase(lowerCase, upperCase, numeric, symbol);
    // A failing password is thrown away whole. Forcing a missing class into a fixed place would
    // make some passwords likelier than others, while a full redraw keeps all acceptable ones
    // equally likely.
    for (;;) {
        QString password;
        password.reserve(length);
        for (int i = 0; i < length; ++i) {
            const std::optional<int> index = uniformIndex(static_cast<int>(alphabet.size()), systemRandom);
            if (!index) {
                QV_WARN(QStringLiteral("The system's random source failed: no password generated"));
                // Returns nothing rather than the characters gathered so far, so a caller never
                // receives a shortened password.
                return {};
            }
            password.append(alphabet.at(*index));
        }
        if (checkPasswordSecurity(password, lowerCase, upperCase, numeric, symbol))
            return password;
    }
}

QString PasswordGeneratorManager::alphabetWithLowerCase(bool lowerCase, bool upperCase, bool numeric, bool symbol) {
    QString alphabet;
    if (lowerCase)
        alphabet += lowerCaseCharacters;
    if (upperCase)
        alphabet += upperCaseCharacters;
    if (numeric)
        alphabet += digitCharacters;
    if (symbol)
        alphabet += symbolCharacters;
    // The fallback keeps the alphabet non-empty, since uniformIndex yields nothing for a count of
    // 0. With no class selected the security check demands nothing, so the first round of "?" is
    // accepted.
    return alphabet.isEmpty() ? QStringLiteral("?") : alphabet;
}

bool PasswordGeneratorManager::checkPasswordSecurity(const QString& password, bool lowerCase, bool upperCase,
                                                     bool numeric, bool symbol) {
    // An unselected class is not required, but its presence is not rejected either.
    return (!lowerCase || containsAny(password, lowerCaseCharacters)) &&
           (!upperCase || containsAny(password, upperCaseCharacters)) &&
           (!numeric || containsAny(password, digitCharacters)) && (!symbol || containsAny(password, symbolCharacters));
}

QString PasswordGeneratorManager::deriveAlphabetFromPassword(const QString& password) {
    QString alphabet;
    for (const QString* characters :
         {&upperCaseCharacters, &lowerCaseCharacters, &digitCharacters, &symbolCharacters}) {
        // One character brings in its whole class: "a1" gives the 26 lower-case letters and the 10
        // digits. Characters outside the four classes add nothing, so a text made only of those
        // gives an empty alphabet.
        if (containsAny(password, *characters))
            alphabet += *characters;
    }
    return alphabet;
}

std::optional<int> PasswordGeneratorManager::uniformIndex(int count, const RandomSource& source) {
    if (count <= 0)
        return std::nullopt;
    // 64 bits are needed because 2^32 does not fit in 32, and the limit equals 2^32 itself when
    // the count is a power of two.
    const auto n = static_cast<std::uint64_t>(count);
    // The accepted draws are [0, limit), a whole number of runs of `count` values.
    const std::uint64_t limit = ((std::uint64_t{1} << 32) / n) * n;
    for (;;) {
        const std::optional<std::uint32_t> draw = source();
        if (!draw)
            return std::nullopt;
        if (*draw < limit)
            return static_cast<int>(*draw % n);
    }
}

std::optional<std::uint32_t> PasswordGeneratorManager::systemRandom() {
    unsigned char bytes[4];
    // RAND_bytes reports success only with 1; after any other result the buffer must not be used.
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return std::nullopt;
    // Each byte is widened before its shift, because it would otherwise be promoted to a signed
    // int and a high byte shifted by 24 could overflow it.
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}
