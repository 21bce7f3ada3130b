/*
 * Exercises the password rating, generation, comparison and reminder services through their public
 * functions. Rating, generating and comparing are mostly static calls checked against tables of
 * inputs and worked results. The generator settings and the reminder are shared objects that keep
 * their values in UserDefaults, so those tests write a default and read it back through the
 * manager, or the other way round. The fixture drops both shared objects around each test, so that
 * no test starts with a manager another one used. The random source can be passed in as a
 * function, which lets the index drawing be tested with scripted numbers.
 */
#include "common/TestSupport.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"
#include "store/util/DateUtilities.h"
#include "store/passcodes/PasswordCheckerManager.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/passcodes/PasswordCorrelation.h"
#include "store/passcodes/PasswordGeneratorManager.h"
#include "store/passcodes/PasswordReminderManager.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <deque>

namespace {

class PasswordServicesTest : public ::testing::Test {
protected:
    // Members are built before this body runs, so home_ is already in place when the old managers
    // are dropped. The first sharedInstance() call in a test therefore happens with that home
    // active.
    PasswordServicesTest() {
        PasswordGeneratorManager::setSharedInstance(nullptr);
        PasswordReminderManager::setSharedInstance(nullptr);
    }
    // The body runs before home_ is destroyed, so both managers go away while the home they worked
    // in still exists. Reversing that order would let a manager outlive its settings.
    ~PasswordServicesTest() override {
        PasswordGeneratorManager::setSharedInstance(nullptr);
        PasswordReminderManager::setSharedInstance(nullptr);
    }
    UserDefaults& defaults() { return UserDefaults::sharedInstance(); }

    testsupport::ScopedHome home_;
};

// The rating rests on length times log2 of the alphabet size, where the alphabet is the sum of the
// classes the password touches. "0123456789" gives 10 * 3.32 = 33 bits and level 2, while one
// digit less gives 29 bits and level 1. Characters outside the four classes add nothing to the
// alphabet, yet a password made of nothing else still rates 1, because level 0 is kept for the
// empty one.
TEST_F(PasswordServicesTest, StrengthLevelsFollowTheBitsOfTheAlphabetAndLength) {
    const struct {
        QString password;
        int level;
    } cases[] = {
        {QString(), 0},
        {QStringLiteral("abc"), 1},
        {QStringLiteral("Abcdef12"), 2},           // 62 symbols, 8 characters: 47 bits
        {QStringLiteral("Abcdef123"), 3},          // 9 characters: 53 bits
        {QStringLiteral("Abcdefghijklmn!?"), 4},   // 64 symbols, 16 characters: 96 bits is not above 96
        {QStringLiteral("Abcdefghijklmno!?"), 5},  // 17 characters: 102 bits
        {QStringLiteral("0123456789"), 2},         // 33 bits
        {QStringLiteral("012345678"), 1},          // 29 bits
        {QStringLiteral("\u00e9\u00e8\u00ea"), 1}, // no class at all
        {QStringLiteral("a-b"), 1},                // "-" is in no class: alphabet of 26
    };
    for (const auto& c : cases)
        EXPECT_EQ(PasswordCheckerManager::securityLevelForPassword(c.password), c.level) << c.password.toStdString();
}

// Levels run from 0 to 5. The description lookup has to accept numbers just outside that range,
// here -1 and 6, and answer with an empty text.
TEST_F(PasswordServicesTest, LevelLabelsAndPictures) {
    EXPECT_EQ(PasswordCheckerManager::securityLevelDescription(0), QStringLiteral("No Password"));
    EXPECT_EQ(PasswordCheckerManager::securityLevelDescription(5), QStringLiteral("Fantastic"));
    EXPECT_TRUE(PasswordCheckerManager::securityLevelDescription(6).isEmpty());
    EXPECT_TRUE(PasswordCheckerManager::securityLevelDescription(-1).isEmpty());
    EXPECT_EQ(PasswordCheckerManager::getSecurityIconForSecurityLevel(3), QStringLiteral("GaugeSafe_3.png"));
    EXPECT_EQ(PasswordCheckerManager::sliderImageForSecurityLevel(2), QStringLiteral("Slider_GaugeSafe_2.png"));

    // This QImage shares its pixel data with the image the manager handed out, and cacheKey()
    // identifies that shared data. Equal keys on a second call mean that no new picture was loaded
    // or drawn, whereas comparing the images themselves would also pass for two separate copies.
    const QImage gauge = PasswordCheckerManager::securityLevelImage(4);
    ASSERT_FALSE(gauge.isNull());
    EXPECT_EQ(gauge.size(), QSize(51, 16));
    // Served from memory the second time, and each level has its own picture.
    EXPECT_EQ(PasswordCheckerManager::securityLevelImage(4).cacheKey(), gauge.cacheKey());
    EXPECT_NE(PasswordCheckerManager::securityLevelImage(1), gauge);
}

// Each row is tried twenty times because the result is random: a class missing now and then would
// slip through a single try. The row of length 5 with four classes is the tightest, leaving one
// character free once each class has its own.
TEST_F(PasswordServicesTest, GeneratedPasswordsHaveTheLengthAndEveryChosenClass) {
    const struct {
        int length;
        bool lower, upper, numeric, symbol;
    } cases[] = {
        {5, true, true, true, true},     {6, true, false, false, false}, {8, false, true, true, false},
        {12, false, false, false, true}, {32, true, true, false, true},  {64, true, true, true, true},
    };
    for (const auto& c : cases) {
        const QString alphabet = PasswordGeneratorManager::alphabetWithLowerCase(c.lower, c.upper, c.numeric, c.symbol);
        for (int round = 0; round < 20; ++round) {
            const QString password =
                PasswordGeneratorManager::generatePasswordWithNChar(c.length, c.lower, c.upper, c.numeric, c.symbol);
            ASSERT_EQ(password.size(), c.length);
            for (const QChar ch : password)
                ASSERT_TRUE(alphabet.contains(ch)) << password.toStdString();
            ASSERT_TRUE(
                PasswordGeneratorManager::checkPasswordSecurity(password, c.lower, c.upper, c.numeric, c.symbol))
                << password.toStdString();
        }
    }
    // Five is the shortest length the generator accepts. A shorter or negative one yields an empty
    // string, not a shortened password, so callers have to check for it.
    EXPECT_TRUE(PasswordGeneratorManager::generatePasswordWithNChar(4, true, true, true, true).isEmpty());
    EXPECT_TRUE(PasswordGeneratorManager::generatePasswordWithNChar(-3, true, true, true, true).isEmpty());
    // With no class chosen the alphabet falls back to the single character "?", so the requested
    // length is still honoured.
    EXPECT_EQ(PasswordGeneratorManager::generatePasswordWithNChar(6, false, false, false, false),
              QStringLiteral("??????"));
}

TEST_F(PasswordServicesTest, AlphabetsAndClassChecks) {
    EXPECT_EQ(PasswordGeneratorManager::alphabetWithLowerCase(true, true, true, true),
              QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!@#$%*[];?()"));
    EXPECT_EQ(PasswordGeneratorManager::alphabetWithLowerCase(false, false, false, false), QStringLiteral("?"));
    // Derived alphabets come in rating order: upper case first.
    EXPECT_EQ(PasswordGeneratorManager::deriveAlphabetFromPassword(QStringLiteral("a1A")),
              QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"));
    // None of these three characters belongs to a class, so the derived alphabet is empty. The "?"
    // fallback applies when building an alphabet from switches, not when deriving one from a
    // password.
    EXPECT_EQ(PasswordGeneratorManager::deriveAlphabetFromPassword(QStringLiteral("-+ ")), QString());
    // The check demands the classes that are switched on and does not object to others: "x" passes
    // with nothing demanded even though it is lower case. "abcD1" fails below for want of a
    // symbol, and adding "(" is enough to pass.
    EXPECT_TRUE(PasswordGeneratorManager::checkPasswordSecurity(QStringLiteral("x"), false, false, false, false));
    EXPECT_FALSE(PasswordGeneratorManager::checkPasswordSecurity(QStringLiteral("abcD1"), true, true, true, true));
    EXPECT_TRUE(PasswordGeneratorManager::checkPasswordSecurity(QStringLiteral("abcD1("), true, true, true, true));
}

// An index is the draw modulo the count, which is fair only if each remainder can come up equally
// often. 2^32 is rarely a multiple of the count, so draws in the incomplete last run must be
// refused. For 10 symbols, 2^32 mod 10 is 6, which puts the limit at 4294967296 - 6 = 4294967290;
// without it the remainders 0 to 5 would turn up slightly more often.
TEST_F(PasswordServicesTest, DrawsAboveTheLastWholeRunAreThrownAway) {
    // For 74 symbols the accepted draws are [0, 4294967252): 58040098 whole runs of 74.
    const struct {
        int count;
        std::uint32_t limit;
    } cases[] = {{74, 4294967252u}, {10, 4294967290u}, {26, 4294967274u}, {12, 4294967292u}, {1, 0}};
    // A limit of 0 in the table marks a count that divides 2^32 exactly. The true limit would then
    // be 2^32 itself, which does not fit in 32 bits, so nothing is refused and even 0xFFFFFFFF is
    // accepted.
    for (const auto& c : cases) {
        std::deque<std::uint32_t> draws;
        const auto source = [&draws]() -> std::optional<std::uint32_t> {
            if (draws.empty())
                return std::nullopt;
            const std::uint32_t next = draws.front();
            draws.pop_front();
            return next;
        };
        if (c.limit != 0) {
            draws = {c.limit - 1};
            // The limit is a multiple of the count, so the draw just below it gives the highest
            // index: 4294967251 mod 74 = 73.
            EXPECT_EQ(PasswordGeneratorManager::uniformIndex(c.count, source), c.count - 1);
            // Every draw from the limit on is refused and the next one decides.
            draws = {c.limit, 0xFFFFFFFFu, 7};
            EXPECT_EQ(PasswordGeneratorManager::uniformIndex(c.count, source), 7 % c.count);
            // An empty queue proves that both refused draws were consumed and that the third one,
            // 7, was used.
            EXPECT_TRUE(draws.empty());
        } else {
            draws = {0xFFFFFFFFu};
            EXPECT_EQ(PasswordGeneratorManager::uniformIndex(c.count, source), 0);
        }
        draws = {};
        EXPECT_FALSE(PasswordGeneratorManager::uniformIndex(c.count, source)) << "a failing source gives nothing";
    }
    // There is no valid index into an empty alphabet, so a count of 0 gives no value even with a
    // working source.
    EXPECT_FALSE(PasswordGeneratorManager::uniformIndex(0, PasswordGeneratorManager::systemRandom));
}

TEST_F(PasswordServicesTest, EverySymbolIsDrawnEquallyOften) {
    // 148,000 draws over 74 symbols: 2,000 expected each, standard deviation about 44. The bounds sit about nine
    // deviations away, so the check never fails by chance yet catches any symbol favoured by a few percent.
    const QString alphabet = PasswordGeneratorManager::alphabetWithLowerCase(true, true, true, true);
    ASSERT_EQ(alphabet.size(), 74);
    QList<int> counts(alphabet.size(), 0);
    constexpr int kPasswords = 2000;
    // Long passwords keep the rule that each chosen class must appear from distorting the counts.
    // With 74 characters, a plain uniform draw would miss all ten digits only about once in 46,000
    // passwords, since (64/74)^74 is about 0.00002.
    constexpr int kLength = 74;
    for (int i = 0; i < kPasswords; ++i) {
        const QString password = PasswordGeneratorManager::generatePasswordWithNChar(kLength, true, true, true, true);
        ASSERT_EQ(password.size(), kLength);
        for (const QChar ch : password)
            ++counts[alphabet.indexOf(ch)];
    }
    const double expected = static_cast<double>(kPasswords) * kLength / alphabet.size();
    double chiSquare = 0;
    for (int count : counts) {
        EXPECT_GT(count, expected - 400);
        EXPECT_LT(count, expected + 400);
        // The sum catches a bias spread over many symbols, which the bounds on single counts would
        // let through. If each of the 74 counts were off by 100, all would stay within 400, but
        // each would add 100 * 100 / 2000 = 5, giving 370 in total.
        chiSquare += (count - expected) * (count - expected) / expected;
    }
    // 73 degrees of freedom: mean 73, deviation about 12.
    EXPECT_LT(chiSquare, 200.0);
}

// An untouched store reads as the upper case and symbol classes switched on and a length of 5. The
// length is checked again on each read, not just when it is set, so an unusable stored value never
// reaches the generator.
TEST_F(PasswordServicesTest, GeneratorSettings) {
    PasswordGeneratorManager& settings = PasswordGeneratorManager::sharedInstance();
    EXPECT_TRUE(settings.currentPasswordGeneratorUppercase());
    EXPECT_TRUE(settings.currentPasswordGeneratorSymbol());
    EXPECT_EQ(settings.currentPasswordGeneratorNbChar(), 5);

    // Stored values below 5, empty or not numeric read as 5, while a number kept as text, such as
    // "20", is converted. The values are written straight to the defaults to get past the setter.
    const struct {
        QVariant stored;
        int length;
    } lengths[] = {{3, 5}, {QString(), 5}, {QStringLiteral("abc"), 5}, {5, 5}, {12, 12}, {QStringLiteral("20"), 20}};
    for (const auto& c : lengths) {
        ASSERT_TRUE(defaults().setValue(QStringLiteral("PassGenNbChar"), c.stored));
        EXPECT_EQ(settings.currentPasswordGeneratorNbChar(), c.length) << c.stored.toString().toStdString();
    }

    settings.setCurrentPasswordGeneratorSymbol(false);
    settings.setCurrentPasswordGeneratorNumeric(false);
    settings.setCurrentPasswordGeneratorNbChar(9);
    // The fallback passed here is true, so a false answer proves that the setter really stored the
    // switch.
    EXPECT_FALSE(defaults().boolForKey(QStringLiteral("PassGen3"), true));
    EXPECT_FALSE(defaults().boolForKey(QStringLiteral("PassGen2"), true));
    const QString password = PasswordGeneratorManager::generatePassword();
    EXPECT_EQ(password.size(), 9);
    // Deriving the alphabet from the result shows both letter classes and neither digits nor
    // symbols. This holds for a random password because each class that is switched on must occur
    // at least once.
    EXPECT_EQ(PasswordGeneratorManager::deriveAlphabetFromPassword(password),
              QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
}

// Counts insertions, deletions, substitutions and swaps of neighbours, each costing 1, after
// trimming and lower-casing both texts. "abdc" becomes "abcd" with one swap. "ca" to "abc" costs
// 3, because swapping to "ac" and then inserting "b" between the swapped pair is not allowed. A
// blank text on either side gives 0, so a caller has to filter blanks before reading 0 as equal.
TEST_F(PasswordServicesTest, DistanceIsTheAlignmentDistanceOfTrimmedLowerCaseTexts) {
    const struct {
        QString a, b;
        double distance;
    } cases[] = {
        {QStringLiteral("Secret"), QStringLiteral("sECRET"), 0},
        {QStringLiteral("abcd"), QStringLiteral("abdc"), 1},
        {QStringLiteral("  pass\n"), QStringLiteral("pass"), 0},
        {QString(), QStringLiteral("anything"), 0},
        {QStringLiteral("  "), QStringLiteral("anything"), 0},
        {QStringLiteral("kitten"), QStringLiteral("sitting"), 3},
        {QStringLiteral("ca"), QStringLiteral("abc"), 3}, // a swapped pair is never edited again
        {QStringLiteral("abc"), QStringLiteral("xyz"), 3},
        {QStringLiteral("hunter2"), QStringLiteral("hunter22"), 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PasswordCorrelation::compareString(c.a, c.b), c.distance)
            << c.a.toStdString() << " / " << c.b.toStdString();
        // Swapping the arguments must not change the distance, since either password may be the
        // one being examined.
        EXPECT_EQ(PasswordCorrelation::compareString(c.b, c.a), c.distance);
    }
    EXPECT_EQ(PasswordCorrelation::smallestOf(4, 2, 3), 2);
    EXPECT_EQ(PasswordCorrelation::smallestOf(4, 2), 2);
}

// Scores one password against a list, leaving out the identifiers given and candidates without a
// password. Case is ignored, so B scores 0 against A. E scores 2, as "0" becomes "4" and "!"
// becomes "?".
TEST_F(PasswordServicesTest, ReusedPasswordsAreCountedWithoutTheItemItself) {
    const QList<PasswordCorrelation::Candidate> items = {
        {QStringLiteral("A"), QStringLiteral("Summer2020!")},
        {QStringLiteral("B"), QStringLiteral("summer2020!")},
        {QStringLiteral("C"), QString()},
        {QStringLiteral("D"), QStringLiteral("a completely different phrase")},
        {QStringLiteral("E"), QStringLiteral("Summer2024?")},
    };
    const QList<PasswordCorrelation::ScoredInfo> scored =
        PasswordCorrelation::itemScoredInfos(items, QStringLiteral("Summer2020!"), {QStringLiteral("A")});
    ASSERT_EQ(scored.size(), 3);
    // The index is the position in the list passed in, not among the scored entries: skipping A
    // and C gives 1, 3 and 4.
    EXPECT_EQ(scored[0].index, 1);
    EXPECT_EQ(scored[0].score, 0);
    EXPECT_EQ(scored[1].index, 3);
    EXPECT_EQ(scored[2].index, 4);
    EXPECT_EQ(scored[2].score, 2);
    const double threshold = PasswordCorrelation::defaultMinScore();
    EXPECT_EQ(PasswordCorrelation::numberOfCompromisedPassword(items, QStringLiteral("Summer2020!"),
                                                               {QStringLiteral("A")}, threshold),
              2);
    EXPECT_EQ(PasswordCorrelation::numberOfCompromisedPassword(items, QStringLiteral("summer2020!"),
                                                               {QStringLiteral("B")}, threshold),
              2);
    // With the threshold lowered to 1.0, E at distance 2 no longer counts and B alone remains.
    EXPECT_EQ(PasswordCorrelation::numberOfCompromisedPassword(items, QStringLiteral("Summer2020!"),
                                                               {QStringLiteral("A")}, 1.0),
              1);

    // Blank passwords are neither reused nor reusing: they compare as distance 0 to anything.
    const QList<PasswordCorrelation::Candidate> withBlank =
        items + QList<PasswordCorrelation::Candidate>{{QStringLiteral("F"), QStringLiteral("   ")}};
    EXPECT_TRUE(PasswordCorrelation::itemScoredInfos(withBlank, QStringLiteral("  "), {}).isEmpty());
    EXPECT_EQ(
        PasswordCorrelation::itemScoredInfos(withBlank, QStringLiteral("Summer2020!"), {QStringLiteral("A")}).size(),
        3);
}

TEST_F(PasswordServicesTest, ReminderDefaultsToThirtyDaysWhereverItIsRead) {
    PasswordReminderManager& reminder = PasswordReminderManager::sharedInstance();
    // While the reminder is off there is no next date to describe, so the text is empty and not a
    // date worked out from the default period.
    EXPECT_FALSE(reminder.isRemindPasswordActivated());
    EXPECT_TRUE(reminder.localizedDescriptionOfNextPasswordChangeDate().isEmpty());

    const QDateTime stamp(QDate(2026, 3, 1), QTime(10, 20), Qt::UTC);
    ASSERT_TRUE(defaults().setValue(PasswordClassMain::LastChangedKey, stamp));
    reminder.setIsRemindPasswordActivated(true);
    EXPECT_TRUE(defaults().boolForKey(QStringLiteral("isRemindPasswordActivated")));
    EXPECT_EQ(reminder.passwordRemindTime(), 30);
    // Indexes count from 0 through the offered periods 1, 7, 14, 30, 90 and 180 days, which puts
    // 30 at position 3.
    EXPECT_EQ(reminder.passwordRemindTimeIndex(), 3);
    EXPECT_EQ(reminder.localizedDescriptionOfLastPasswordChangeDate(), DateUtilities::longFormatDescription(stamp));
    EXPECT_EQ(reminder.localizedDescriptionOfNextPasswordChangeDate(),
              DateUtilities::longFormatDayOnly(stamp.addDays(30)));
    // The expiry test reads the same period: not expired after one day, expired after thirty-one.
    EXPECT_FALSE(PasswordClassMain::isPasswordWithStampExpired(stamp, stamp.addDays(1)));
    EXPECT_TRUE(PasswordClassMain::isPasswordWithStampExpired(stamp, stamp.addDays(31)));
}

// The period is stored as a number of days, and the index is worked out from it by looking it up
// in the offered list. Each accepted change of the period announces that the next change date has
// moved.
TEST_F(PasswordServicesTest, ReminderPeriodsAndAnnouncements) {
    PasswordReminderManager& reminder = PasswordReminderManager::sharedInstance();
    QSignalSpy next(&reminder, &PasswordReminderManager::localizedDescriptionOfNextPasswordChangeDateChanged);
    QSignalSpy last(&reminder, &PasswordReminderManager::localizedDescriptionOfLastPasswordChangeDateChanged);

    QStringList times;
    for (const QVariant& row : PasswordReminderManager::availablePasswordReminderDuration()) {
        times << row.toMap().value(QStringLiteral("time")).toString();
        EXPECT_FALSE(row.toMap().value(QStringLiteral("description")).toString().isEmpty());
    }
    EXPECT_EQ(times, (QStringList{"1", "7", "14", "30", "90", "180"}));

    // Fractions of a day are cut off, not rounded, so 7.9 is stored as 7 and matches the entry at
    // index 1.
    reminder.setPasswordRemindTime(7.9);
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("passwordChangeFrequency")), 7);
    EXPECT_EQ(reminder.passwordRemindTimeIndex(), 1);
    reminder.setPasswordRemindTimeIndex(5);
    EXPECT_EQ(reminder.passwordRemindTime(), 180);
    // Index 6 is one past the end of the list. It is ignored: the period stays at 180 and nothing
    // is announced.
    reminder.setPasswordRemindTimeIndex(6);
    EXPECT_EQ(reminder.passwordRemindTime(), 180);
    // 45 days is stored although it is not on offer. Its index then reads as 0, so an index of 0
    // does not prove that the period is one day.
    reminder.setPasswordRemindTime(45);
    EXPECT_EQ(reminder.passwordRemindTimeIndex(), 0);
    // Three announcements come from the changes to 7, 180 and 45; the ignored index adds none.
    EXPECT_EQ(next.count(), 3);

    // The manager listens to the notification centre and turns this post into its own signal for
    // the last change date.
    NotificationCenter::defaultCenter().post(Notifications::passwordTypeChanged);
    EXPECT_EQ(last.count(), 1);
}

} // namespace
