#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// Generates random passwords. Options are user defaults: "PassGen0" to "PassGen3" switch upper-case letters,
// lower-case letters, digits and symbols (each on unless stored off); "PassGenNbChar" is the length, minimum 5.
class PasswordGeneratorManager {
public:
    static inline const QString upperCaseCharacters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    static inline const QString lowerCaseCharacters = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    static inline const QString digitCharacters = QStringLiteral("0123456789");
    static inline const QString symbolCharacters = QStringLiteral("!@#$%*[];?()");
    static constexpr int minimumLength = 5;

    static PasswordGeneratorManager& sharedInstance();
    // Replaces the shared instance (tests); nullptr makes the next call build a fresh one.
    static void setSharedInstance(std::unique_ptr<PasswordGeneratorManager> instance);

    [[nodiscard]] bool currentPasswordGeneratorUppercase() const;
    [[nodiscard]] bool currentPasswordGeneratorLowercase() const;
    [[nodiscard]] bool currentPasswordGeneratorNumeric() const;
    [[nodiscard]] bool currentPasswordGeneratorSymbol() const;
    // The stored length; 5 when none, not a number, or below 5.
    [[nodiscard]] int currentPasswordGeneratorNbChar() const;
    void setCurrentPasswordGeneratorUppercase(bool on);
    void setCurrentPasswordGeneratorLowercase(bool on);
    void setCurrentPasswordGeneratorNumeric(bool on);
    void setCurrentPasswordGeneratorSymbol(bool on);
    void setCurrentPasswordGeneratorNbChar(int length);
    // The stored flag; true when nothing is stored.
    [[nodiscard]] bool valueForKeyDefaultedWithYES(const QString& key) const;

    // A password made with the current settings.
    [[nodiscard]] static QString generatePassword();
    // `length` characters drawn uniformly from the chosen classes, holding at least one of each; empty below 5
    // characters (or when the system's random source fails). No class chosen: that many "?".
    [[nodiscard]] static QString generatePasswordWithNChar(int length, bool lowerCase, bool upperCase, bool numeric,
                                                           bool symbol);
    // Concatenates the selected character sets (lower, upper, digits, symbols, in that order); "?" if none.
    [[nodiscard]] static QString alphabetWithLowerCase(bool lowerCase, bool upperCase, bool numeric, bool symbol);
    // True when every selected character set is represented in the password.
    [[nodiscard]] static bool checkPasswordSecurity(const QString& password, bool lowerCase, bool upperCase,
                                                    bool numeric, bool symbol);
    // Every class the text uses, joined in the order upper case, lower case, digits, symbols.
    [[nodiscard]] static QString deriveAlphabetFromPassword(const QString& password);

    // A uniform index below `count` from 32-bit draws of `source`: draws at or above the largest multiple of
    // `count` are thrown away, so no index is favoured. Nothing when the source fails.
    using RandomSource = std::function<std::optional<std::uint32_t>()>;
    [[nodiscard]] static std::optional<int> uniformIndex(int count, const RandomSource& source);
    // The system's cryptographic random source.
    [[nodiscard]] static std::optional<std::uint32_t> systemRandom();
};
