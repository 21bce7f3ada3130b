/*
 * Checks, stores and recovers the passcode of whichever category is current when a method is
 * called. The objects hold no passcode state: every public method asks for the current category
 * again and gives false, an empty value or no effect when there is none. Setting and changing a
 * passcode both go through one routine that fills the category's attributes, followed by a commit
 * and a write of the category file. Recovery walks through the stored questions step by step and
 * ends at the digest.
 */
#include "store/passcodes/PasswordClassCategory.h"

#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "store/passcodes/CategoryPasswordController.h"
#include "store/crypto/CryptoHelper.h"

namespace {
QDateTime timeStamp() {
    // The time is cut to whole seconds, so 12:00:05.750 becomes 12:00:05.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch(), Qt::UTC);
}
} // namespace

// The kind is ignored: the category judges the text alone.
bool PasswordClassCategory::isPasswordGood(const QString& password, const QString&) {
    const auto category = CategoryPasswordController::currentCategory();
    return category && category->isPasswordGood(password);
}

QString PasswordClassCategory::passwordType() const {
    const auto category = CategoryPasswordController::currentCategory();
    return category ? category->decryptedAttribute(TypeAttribute).value_or(QString()) : QString();
}

std::optional<QString> PasswordClassCategory::getPasswordImage() const {
    const auto category = CategoryPasswordController::currentCategory();
    return category ? category->decryptedAttribute(PasswordAttribute) : std::nullopt;
}

bool PasswordClassCategory::isPasswordSetup() const {
    const auto category = CategoryPasswordController::currentCategory();
    if (!category)
        return false;
    // An unreadable digest must not look like a missing one, or a protected category would be
    // taken for one without a passcode; the protection mark decides then.
    const std::optional<QString> digest = category->decryptedAttribute(PasswordAttribute);
    return (digest && !digest->isEmpty()) || category->isDoubleProtected();
}

// Changes the attributes but does not commit them; setPasswordForTheFirstTime and
// changeCurrentPassword do that afterwards through commitAndWrite. A direct caller has to see to
// it as well.
void PasswordClassCategory::saveUserPassword(const QString& password, const QString& passwordType,
                                             const QString& question1, const QString& answer1, const QString& question2,
                                             const QString& answer2) {
    const auto category = CategoryPasswordController::currentCategory();
    if (!category)
        return;
    // The passcode goes in as a digest, while the questions and answers go in as text, since
    // getSecurityQuestion has to show the former and compare the latter.
    category->setEncryptedAttribute(PasswordAttribute, CryptoHelper::md5(password));
    category->setEncryptedAttribute(TypeAttribute, passwordType);
    category->setEncryptedAttribute(Question1Attribute, question1);
    category->setEncryptedAttribute(Answer1Attribute, answer1);
    category->setEncryptedAttribute(Question2Attribute, question2);
    category->setEncryptedAttribute(Answer2Attribute, answer2);
    category->setPasswordLastChangedDate(timeStamp());
    category->changesOccuredImpactingCatContent(true);
    NotificationCenter::defaultCenter().post(Notifications::passwordTypeChanged,
                                             QVariant::fromValue(static_cast<QObject*>(this)));
}

bool PasswordClassCategory::commitAndWrite(CategoryPasswordController& category) {
    // The file is written only after a successful commit, and true means that both steps worked.
    // The false argument asks for no change notification from the commit.
    if (!category.commitChangesWithChangeNotification(false))
        return false;
    return category.saveCatFile();
}

bool PasswordClassCategory::setPasswordForTheFirstTime(const QString& password, const QString& passwordType,
                                                       const QString& question1, const QString& answer1,
                                                       const QString& question2, const QString& answer2) {
    const auto category = CategoryPasswordController::currentCategory();
    if (!category)
        return false;
    // The save looks up the current category again, so the current category must not switch
    // between the lookup above and this call, or one category would be filled and another
    // committed.
    saveUserPassword(password, passwordType, question1, answer1, question2, answer2);
    return commitAndWrite(*category);
}

bool PasswordClassCategory::changeCurrentPassword(const QString&, const QString& newPassword,
                                                  const QString& passwordType, const QString& question1,
                                                  const QString& answer1, const QString& question2,
                                                  const QString& answer2) {
    const auto category = CategoryPasswordController::currentCategory();
    if (!category)
        return false;
    // The new attributes are in place before the category is authenticated with the new passcode;
    // the result of that does not affect the return value.
    saveUserPassword(newPassword, passwordType, question1, answer1, question2, answer2);
    (void)category->authenticatePassword(newPassword);
    return commitAndWrite(*category);
}

std::optional<QString> PasswordClassCategory::getSecurityQuestion(const QString&, const QString& previousAnswer,
                                                                  int questionNumber) {
    const auto category = CategoryPasswordController::currentCategory();
    if (!category)
        return std::nullopt;
    // The comparison is exact, including case and spaces, and an answer that cannot be read
    // matches nothing.
    const auto answerMatches = [&](const QString& attribute) {
        const std::optional<QString> stored = category->decryptedAttribute(attribute);
        return stored && *stored == previousAnswer;
    };
    // Each step after the first is opened by the answer to the question before it. With the
    // answers "Rex" and "Oslo", step 2 with "Rex" gives the second question and step 3 with "Oslo"
    // gives the digest; "rex" at step 2 gives nothing.
    switch (questionNumber) {
    case 1:
        return category->decryptedAttribute(Question1Attribute);
    case 2:
        return answerMatches(Answer1Attribute) ? category->decryptedAttribute(Question2Attribute) : std::nullopt;
    case 3:
        return answerMatches(Answer2Attribute) ? category->decryptedAttribute(PasswordAttribute) : std::nullopt;
    default:
        return std::nullopt;
    }
}

QDateTime PasswordClassCategory::getPasswordStamp() const {
    const auto category = CategoryPasswordController::currentCategory();
    return category ? category->passwordLastChangedDate() : QDateTime();
}
