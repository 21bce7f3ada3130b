/*
 * Sets up, changes and recovers the passcode of the main safe, and tells when it is due for a
 * change. The passcode and its kind give a master key that encrypts the file of data keys, and
 * that file's existence is what marks the safe as set up. The user defaults hold the kind, the
 * time of the last change and a recovery chain in which each question and answer opens the next
 * entry. On a change the keys file is re-encrypted first, then the defaults, the synchronized
 * stores and the decoy safe follow.
 */
#include "store/passcodes/PasswordClassMain.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"
#include "store/passcodes/AuthenticationManagement.h"
#include "store/resources/BuiltInSettings.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"
#include "store/crypto/Crypto.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/files/EncFileManagement.h"
#include "store/errors/ErrorManagement.h"
#include "store/crypto/MasterKeyManagement.h"
#include "store/passcodes/PasswordClassFake.h"
#include "store/crypto/PasswordUtility.h"
#include "store/services/StoreServices.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

// Written by save and read by getValueWithEncryptionKey; a renamed field would make entries
// already stored unreadable.
const QString kSaltField = QStringLiteral("salt");
const QString kIterationsField = QStringLiteral("iterations");
const QString kDataField = QStringLiteral("data");
// The count is stored with each entry, so another value here affects new entries and leaves older
// ones readable.
constexpr int kRecoveryIterations = 10000;
constexpr qint64 kDefaultReminderDays = 30;

// Missing data, a failed decryption, an empty text and inconsistent data all give nothing, so a
// caller cannot tell a wrong answer from an entry that was saved empty.
std::optional<QString> decryptToText(const QByteArray& cipher, QByteArrayView key) {
    if (cipher.isEmpty())
        return std::nullopt;
    std::optional<SecureBytes> plain = Crypto::decryptedCopy(cipher, key);
    if (!plain || plain->isEmpty() || !DataKeyFactory::isDataConsistent(plain->view()))
        return std::nullopt;
    return QString::fromUtf8(plain->view());
}

} // namespace

QString PasswordClassMain::keyText(const QString& answer, const QString& question) {
    // The answer comes first: "Rex" and "Pet?" give "Rex-Pet?". Saving and reading must build the
    // same text, character for character, or the key differs. Both values go into one arg call, so
    // a "%2" typed in the answer stays as it is.
    return QStringLiteral("%1-%2").arg(answer, question);
}

bool PasswordClassMain::isPasswordGood(const QString& password, const QString& passwordType) {
    return PasswordUtility::isPasswordGood(password, passwordType);
}

QString PasswordClassMain::passwordType() const {
    return UserDefaults::sharedInstance().stringForKey(PasswordTypeKey);
}

bool PasswordClassMain::isPasswordAlreadySetup() {
    // The keys file decides, not the defaults, so lost settings do not make a safe with stored
    // data look new.
    return QFileInfo::exists(EncFileManagement::fileAppKeys());
}

bool PasswordClassMain::setPasswordForTheFirstTime(const QString& password, const QString& passwordType,
                                                   const QString& question1, const QString& answer1,
                                                   const QString& question2, const QString& answer2) {
    // A keys file that exists holds the keys of everything stored: writing a new one over it would lose them all.
    if (isPasswordAlreadySetup()) {
        ErrorManagement::displayMessage(tr("A passcode is already set for this safe."), tr("Unexpected Error"));
        return false;
    }
    // Must come before the key is made: createFirstRandomKeyWithPassword reads the kind back from
    // the defaults, where this call puts it.
    saveUserPassword(password, passwordType, question1, answer1, question2, answer2);
    // The decoy safe starts with the kind of the main one; changePassword later compares the two.
    PasswordClassFake().setFakeSafePasswordCodeType(passwordType);
    return createFirstRandomKeyWithPassword(password);
}

bool PasswordClassMain::createFirstRandomKeyWithPassword(const QString& password) {
    const std::optional<SecureBytes> masterKey =
        MasterKeyManagement::generateKeyDataWithPassword(password, this->passwordType());
    if (!masterKey)
        return false;
    DataKeyTable keys;
    // The data key is random and not derived from the passcode, so a later change of passcode
    // re-encrypts this table and keeps the key itself.
    keys.emplace(CryptoHelper::getDeviceID(), DataKeyFactory::generateRandomKey());
    Error error;
    if (!DataKeyFactory::sharedInstance().saveDataKeys(keys, masterKey->view(), EncFileManagement::fileAppKeys(),
                                                       &error)) {
        ErrorManagement::displayCriticalError(error, QStringLiteral("FirstInstallation"), [] {
            StoreServices::instance().terminateAfterUnrecoverableError(QStringLiteral("FirstInstallation"));
        });
        return false;
    }
    return true;
}

bool PasswordClassMain::changeCurrentPassword(const QString& previousPassword, const QString& newPassword,
                                              const QString& passwordType, const QString& question1,
                                              const QString& answer1, const QString& question2,
                                              const QString& answer2) {
    // A keys file of the older form is converted first, with the passcode that opens it.
    StoreServices::instance().upgradeKeysFileBeforeLogIn(ContextObjectFactory::fileContextDefault(), previousPassword);
    if (!changePassword(previousPassword, newPassword, passwordType, question1, answer1, question2, answer2))
        return false;
    // A session already open is authenticated again with the new passcode; a closed one is not
    // opened by the change.
    if (AuthenticationManagement::isAuthenticated())
        (void)AuthenticationManagement::authenticateWithMainPassword(newPassword);
    StoreServices::instance().restartExtensionDaemonServer();
    return true;
}

bool PasswordClassMain::changePassword(const QString& previousPassword, const QString& newPassword,
                                       const QString& passwordType, const QString& question1, const QString& answer1,
                                       const QString& question2, const QString& answer2) {
    // The kind in force has to be read before saveUserPassword replaces it. In a change from PIN
    // to pattern the old key is derived with "FourDigitController" and the new one with
    // "PatternLockController".
    const QString currentType = this->passwordType();
    if (!isPasswordGood(previousPassword, currentType)) {
        ErrorManagement::displayMessage(tr("Password is not valid"), tr("Unexpected Error"));
        return false;
    }
    if (newPassword.isEmpty()) {
        ErrorManagement::displayMessage(tr("New Password is not valid"), tr("Unexpected Error"));
        return false;
    }
    const std::optional<SecureBytes> newKey =
        MasterKeyManagement::generateKeyDataWithPassword(newPassword, passwordType);
    const std::optional<SecureBytes> oldKey =
        MasterKeyManagement::generateKeyDataWithPassword(previousPassword, currentType);
    Error error;
    // Both keys are tested before the call that dereferences them.
    if (!newKey || !oldKey ||
        !DataKeyFactory::sharedInstance().changeDataKeyEncryptionAtPath(EncFileManagement::fileAppKeys(),
                                                                        oldKey->view(), newKey->view(), &error)) {
        ErrorManagement::displayCriticalError(error, QStringLiteral("SettingLoginController"), [] {
            StoreServices::instance().terminateAfterUnrecoverableError(QStringLiteral("SettingLoginController"));
        });
        return false;
    }
    // Follows the re-encryption, so that a failure there leaves the defaults with the kind and
    // recovery entries of the passcode that still opens the file.
    saveUserPassword(newPassword, passwordType, question1, answer1, question2, answer2);
    for (const ContextObjectPtr& store : ContextManagement::sharedInstance().userAvailableFileContext()) {
        // Stores that are not synchronized are passed over.
        if (store->synchronized())
            store->updateMasterKeyForPassword(newPassword);
    }
    // The decoy safe has to share the main kind. When a PIN decoy exists and the main passcode
    // becomes a pattern, the decoy is switched off; its code and data stay, since only the flag
    // changes, and activateDecoySafeWithPassword can switch it on again.
    PasswordClassFake fake;
    if (fake.passwordType() != passwordType)
        fake.setFakeSafeAvailable(false);
    return true;
}

void PasswordClassMain::saveUserPassword(const QString& password, const QString& passwordType, const QString& question1,
                                         const QString& answer1, const QString& question2, const QString& answer2) {
    // The entries form a chain: the built-in key opens the first question, that question with its
    // answer opens the second, and the second with its answer opens the passcode. Without a first
    // question all three are overwritten with encrypted empty text, so recovery data of an earlier
    // passcode does not survive.
    const bool withQuestions = !question1.isEmpty();
    save(withQuestions ? password : QString(), keyText(answer2, question2), PasswordKey);
    save(withQuestions ? question2 : QString(), keyText(answer1, question1), SecondQuestionKey);
    save(withQuestions ? question1 : QString(), BuiltInSettings::firstQuestionKey(), FirstQuestionKey);
    UserDefaults& defaults = UserDefaults::sharedInstance();
    defaults.setValue(PasswordTypeKey, passwordType);
    defaults.setValue(LastChangedKey, QDateTime::currentDateTimeUtc());
    (void)defaults.synchronize();
    NotificationCenter::defaultCenter().post(Notifications::passwordTypeChanged,
                                             QVariant::fromValue(static_cast<QObject*>(this)));
}

void PasswordClassMain::save(const QString& value, const QString& keyText, const QString& index) {
    const QString salt = CryptoHelper::getUUID();
    // The key comes from the key text and the salt, so the salt has to be stored beside the cipher
    // for the value to be read again.
    const SecureBytes key = CryptoHelper::hmaSH1Salt(salt, kRecoveryIterations, keyText);
    const QByteArray cipher = Crypto::encryptedCopy(value.toUtf8(), key.view());
    UserDefaults::sharedInstance().setValue(
        index, QVariantMap{{kSaltField, salt}, {kIterationsField, kRecoveryIterations}, {kDataField, cipher}});
}

std::optional<QString> PasswordClassMain::getValueWithEncryptionKey(const QString& keyText, const QString& index) {
    const QVariant stored = UserDefaults::sharedInstance().value(index);
    if (!stored.isValid())
        return std::nullopt;
    // A map is the form that save writes; other stored values are taken as bare cipher bytes.
    if (stored.typeId() == QMetaType::QVariantMap) {
        const QVariantMap form = stored.toMap();
        // The entry's own count is used, not the constant. A missing or unreadable count converts
        // to 0 and is turned away below, as is a missing salt.
        const int iterations = form.value(kIterationsField).toInt();
        const QString salt = form.value(kSaltField).toString();
        if (iterations <= 0 || salt.isEmpty())
            return std::nullopt;
        const SecureBytes key = CryptoHelper::hmaSH1Salt(salt, iterations, keyText);
        return decryptToText(form.value(kDataField).toByteArray(), key.view());
    }
    // Older form: the key text's own bytes are the key.
    const SecureBytes key = SecureBytes::fromUtf8(keyText);
    return decryptToText(stored.toByteArray(), key.view());
}

std::optional<QString> PasswordClassMain::getFirstQuestion() {
    return getValueWithEncryptionKey(BuiltInSettings::firstQuestionKey(), FirstQuestionKey);
}

std::optional<QString> PasswordClassMain::getSecondQuestionFromFirstQuestion(const QString& question1,
                                                                             const QString& answer1) {
    return getValueWithEncryptionKey(keyText(answer1, question1), SecondQuestionKey);
}

std::optional<QString> PasswordClassMain::getUserPasswordWithQuestion2(const QString& question2,
                                                                       const QString& answer2) {
    return getValueWithEncryptionKey(keyText(answer2, question2), PasswordKey);
}

std::optional<QString> PasswordClassMain::getSecurityQuestion(const QString& previousQuestion,
                                                              const QString& previousAnswer, int questionNumber) {
    // The caller passes back what the step before gave, with the user's answer: step 1 needs
    // neither, step 2 takes the first question and answer, step 3 the second pair. Step 3 returns
    // the passcode itself, where the category version returns a digest.
    switch (questionNumber) {
    case 1:
        return getFirstQuestion();
    case 2:
        return getSecondQuestionFromFirstQuestion(previousQuestion, previousAnswer);
    case 3:
        return getUserPasswordWithQuestion2(previousQuestion, previousAnswer);
    default:
        return std::nullopt;
    }
}

QDateTime PasswordClassMain::getPasswordStamp() {
    const QVariant stored = UserDefaults::sharedInstance().value(LastChangedKey);
    // A stamp held as text is parsed as an ISO date. With nothing stored the result is an invalid
    // date, which isPasswordWithStampExpired takes as expired once reminders are on.
    if (stored.typeId() == QMetaType::QString)
        return QDateTime::fromString(stored.toString(), Qt::ISODate);
    return stored.toDateTime();
}

bool PasswordClassMain::isPasswordExpired() {
    return isPasswordWithStampExpired(getPasswordStamp());
}

bool PasswordClassMain::isPasswordWithStampExpired(const QDateTime& stamp, const QDateTime& now) {
    UserDefaults& defaults = UserDefaults::sharedInstance();
    // With reminders off nothing expires, so this comes before the test for a missing stamp.
    if (!defaults.boolForKey(QStringLiteral("isRemindPasswordActivated"), false))
        return false;
    if (!stamp.isValid())
        return true;
    // Only whole days count: 30 days and 23 hours are 2674800 seconds, which gives 30. With a
    // period of 30 that is not yet expired; 31 full days are. A stamp later than now gives no
    // positive count.
    const qint64 days = stamp.secsTo(now) / 86400;
    // The reminder shows its next date 30 days after a change when no period was chosen; the test agrees.
    const qint64 period = defaults.integerForKey(QStringLiteral("passwordChangeFrequency"), kDefaultReminderDays);
    return days > period;
}
