/*
 * Walks one local store through the whole life of a safe, each step building on the state the
 * previous one left. The passcode from the first set-up opens the safe, a secret encrypted then
 * must still decrypt after the passcode changed, and a file operation queued under the lock must
 * run at the next log in. The steps share the process-wide singletons, so their order matters.
 * Announcements are counted from before the first log in.
 */
#include "StoreFixture.h"

#include "platform/NotificationCenter.h"
#include "platform/OperationQueue.h"
#include "store/crypto/Crypto.h"
#include "store/crypto/CryptoHelper.h"
#include "store/files/EncFileManagement.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/passcodes/WexDotUtils.h"

#include <QFileInfo>
#include <QSignalSpy>

#include <atomic>

namespace {

class AuthenticationScenarioTest : public StoreFixture {};

// The life of a safe: first set-up, lock, wrong and right passcodes, change, recovery and a WexDot entry.
TEST_F(AuthenticationScenarioTest, SetUpLockUnlockChangeRecover) {
    ContextManagement& registry = ContextManagement::sharedInstance();
    ASSERT_TRUE(registry.userLocalManagedObjectContext());
    // The local store opens in the background and is listed only once it has started, so its
    // object can be fetched only after this wait.
    ASSERT_TRUE(testsupport::waitUntil([&] { return registry.userAvailableFileContext().size() == 1; }));
    const ContextObjectPtr local = registry.userAvailableFileContext().first();
    ASSERT_TRUE(local->presentedItemOperationQueue());

    AuthenticationManagement& auth = AuthenticationManagement::sharedInstance();
    QSignalSpy announced(&auth, &AuthenticationManagement::isAuthenticatedChanged);
    int typeChanges = 0;
    auto typeObserver = NotificationCenter::defaultCenter().addObserver(QStringLiteral("passwordTypeChanged"),
                                                                        [&](const Notification&) { ++typeChanges; });

    // First set-up with two questions.
    const QString first = QStringLiteral("correct horse");
    auto main = PasswordClass::mainPassword();
    ASSERT_FALSE(PasswordClassMain::isPasswordAlreadySetup());
    ASSERT_TRUE(main->setPasswordForTheFirstTime(first, PasswordClass::LongPassword, QStringLiteral("First pet?"),
                                                 QStringLiteral("Rex"), QStringLiteral("Town?"),
                                                 QStringLiteral("Lyon")));
    EXPECT_TRUE(PasswordClassMain::isPasswordAlreadySetup());
    EXPECT_EQ(main->passwordType(), PasswordClass::LongPassword);
    EXPECT_EQ(typeChanges, 1);
    // A second first set-up would replace the keys of everything stored: refused.
    EXPECT_FALSE(main->setPasswordForTheFirstTime(QStringLiteral("other"), PasswordClass::LongPassword, QString(),
                                                  QString(), QString(), QString()));

    ASSERT_TRUE(AuthenticationManagement::authenticateWithMainPassword(first));
    EXPECT_TRUE(auth.property("isAuthenticated").toBool());
    EXPECT_TRUE(AuthenticationManagement::isAuthenticatedForContext(local));
    EXPECT_TRUE(local->hasMasterKey());
    const QString device = CryptoHelper::getDeviceID();
    // Encryption works in place: from the next line on `secret` holds the encrypted value, which
    // is kept across the lock and the change of passcode below.
    QByteArray secret("a stored secret");
    ASSERT_TRUE(Crypto::encrypWithDeviceIDIfNecessary(secret, device));

    // Lock: every key wiped, the store's queue suspended, the property announced false.
    ASSERT_TRUE(AuthenticationManagement::logOut());
    EXPECT_FALSE(auth.property("isAuthenticated").toBool());
    EXPECT_FALSE(AuthenticationManagement::isAuthenticatedForContext(local));
    // The configuration store counts as authenticated even while the safe is locked, unlike the
    // local store just above.
    EXPECT_TRUE(AuthenticationManagement::isAuthenticatedForContext(ContextObjectFactory::fileContextConfig()));
    EXPECT_FALSE(MasterKeyManagement::sharedInstance().hasMasterKey());
    EXPECT_FALSE(DataKeyFactory::sharedInstance().getDataKeyForDevice(device));
    EXPECT_FALSE(local->hasMasterKey());
    EXPECT_FALSE(ContextObjectFactory::tempSaltForContextName(ContextObjectFactory::dropboxPrefix()).size());
    EXPECT_TRUE(local->presentedItemOperationQueue()->isSuspended());
    std::atomic<bool> ran{false};
    // A suspended queue still accepts work. The operation waits in it, and the 20 ms of events
    // would reveal one that ran in spite of the lock.
    ASSERT_TRUE(local->addFileOperation([&] { ran = true; }));
    testsupport::processEventsFor(std::chrono::milliseconds(20));
    EXPECT_FALSE(ran);

    // A wrong passcode is refused and announced; nothing is held.
    const int before = int(announced.size());
    EXPECT_FALSE(AuthenticationManagement::authenticateWithMainPassword(QStringLiteral("wrong")));
    EXPECT_EQ(announced.size(), before + 1);
    EXPECT_FALSE(announced.last().first().toBool());
    EXPECT_FALSE(DataKeyFactory::sharedInstance().getDataKeyForDevice(device));
    // No passcode at all: refused without announcing.
    EXPECT_FALSE(AuthenticationManagement::authenticateWithMainPassword(QString()));
    EXPECT_EQ(announced.size(), before + 1);

    // The right passcode opens and the queued work runs.
    ASSERT_TRUE(AuthenticationManagement::authenticateWithMainPassword(first));
    EXPECT_TRUE(announced.last().first().toBool());
    EXPECT_TRUE(testsupport::waitUntil([&] { return ran.load(); }));

    // Change while open: the safe stays open under the new passcode; old values still decrypt.
    const QString second = QStringLiteral("battery staple");
    ASSERT_TRUE(main->changeCurrentPassword(first, second, PasswordClass::FourDigit, QStringLiteral("First pet?"),
                                            QStringLiteral("Rex"), QStringLiteral("Town?"), QStringLiteral("Lyon")));
    EXPECT_TRUE(AuthenticationManagement::isAuthenticated());
    EXPECT_EQ(main->passwordType(), PasswordClass::FourDigit);
    ASSERT_TRUE(local->masterKey());
    // The expected key is derived afresh from the new passcode and the store's own salt, so this
    // shows that the key held in memory was replaced without a new log in.
    EXPECT_TRUE(*local->masterKey() ==
                *ContextObject::generateContextMasterKeyWithUserPassword(second, local->salt(), 10000));
    // The first passcode is no longer the current one, so it cannot authorise another change, and
    // `second` stays valid for the log in below.
    EXPECT_FALSE(main->changeCurrentPassword(first, QStringLiteral("x"), PasswordClass::FourDigit, QString(), QString(),
                                             QString(), QString()));
    ASSERT_TRUE(AuthenticationManagement::logOut());
    EXPECT_FALSE(AuthenticationManagement::authenticateWithMainPassword(first));
    ASSERT_TRUE(AuthenticationManagement::authenticateWithMainPassword(second));
    // The value was encrypted under the first passcode and is read under the second, so a change
    // of passcode must leave stored values readable. Decryption works in place too, hence the
    // copy.
    QByteArray readBack = secret;
    ASSERT_TRUE(Crypto::decryptWithDeviceIDIfNecessary(readBack, device));
    EXPECT_EQ(readBack, QByteArray("a stored secret"));

    // Recovery by the answers gives the passcode back exactly as typed.
    EXPECT_EQ(main->getSecurityQuestion(QString(), QString(), 1), QStringLiteral("First pet?"));
    EXPECT_FALSE(main->getSecurityQuestion(QStringLiteral("First pet?"), QStringLiteral("Max"), 2));
    EXPECT_EQ(main->getSecurityQuestion(QStringLiteral("First pet?"), QStringLiteral("Rex"), 2),
              QStringLiteral("Town?"));
    EXPECT_FALSE(main->getSecurityQuestion(QStringLiteral("Town?"), QStringLiteral("Paris"), 3));
    EXPECT_EQ(main->getSecurityQuestion(QStringLiteral("Town?"), QStringLiteral("Lyon"), 3), second);

    // A WexDot entry: every candidate is tried with the passcode check; the one that passes is the passcode.
    const QList<WexDotUtils::Check> checks = {
        [&](const QString& candidate) { return main->isPasswordGood(candidate, main->passwordType()); }};
    // The entry reads "1234,battery staple,9876". Split at the commas it gives three candidates,
    // and only the middle one passes the check.
    EXPECT_EQ(WexDotUtils::goodWexdotPasswordFromPasswords(QStringLiteral("1234,") + second + QStringLiteral(",9876"),
                                                           checks),
              second);
}

} // namespace
