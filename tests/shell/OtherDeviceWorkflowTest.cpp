/*
 * Runs the wizard that imports the data key of another device from its key file, and checks the
 * rule that picks a device's picture. comeFromOtherDevice() plays both devices in one process: it
 * sets up a first home, saves the key file's bytes, switches to a second home and writes the bytes
 * into the store there. The tests then start the wizard with startAndRead(), go through the choice
 * of passcode kind and the entry, and use holdsOtherKey() to see whether the key arrived. The key
 * check relies on otherDevice_ and otherKey_, which are filled while the first home is still in
 * place.
 */
#include "WizardFixture.h"

#include "common/TestSupport.h"
#include "shell/workflows/CPWFCheckiCloudPassword.h"
#include "shell/workflows/CPWFChoosePasswordType.h"
#include "shell/workflows/CPWFiCloudAuthentication.h"

#include "store/crypto/CryptoHelper.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/passcodes/AuthenticationManagement.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObject.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>

namespace {

// The keys of a store made on another device: that device is a second home with its own passcode, whose key file
// is carried into this home's store as synchronisation would.
class OtherDeviceWorkflowTest : public WizardFixture {
protected:
    // This runs before the base fixture is torn down, so synchronisation ends while the home it
    // works on still exists.
    ~OtherDeviceWorkflowTest() override {
        if (store_)
            store_->stopSynchronization();
    }

    // The list of contexts fills with a delay, hence the wait. If it stays empty, value(0) gives a
    // null pointer instead of reading out of range, and callers check for that.
    static ContextObjectPtr openLocalStore() {
        ContextManagement& registry = ContextManagement::sharedInstance();
        EXPECT_TRUE(registry.userLocalManagedObjectContext());
        EXPECT_TRUE(testsupport::waitUntil([&] { return registry.userAvailableFileContext().size() == 1; }));
        return registry.userAvailableFileContext().value(0);
    }
    // The ASSERT macros need a void function, and a failure in here returns from this helper
    // alone; the calling test goes on.
    static void setUpAndLogIn(const QString& passcode, const QString& kind) {
        ASSERT_TRUE(PasswordClass::mainPassword()->setPasswordForTheFirstTime(passcode, kind, {}, {}, {}, {}));
        ASSERT_TRUE(AuthenticationManagement::authenticateWithMainPassword(passcode));
    }

    // The other device: its own safe with a PIN, and the key file it writes for its data key. Then this test
    // moves to a home of its own, with another passcode, that holds a copy of that file.
    void comeFromOtherDevice() {
        // The store has to be open before the passcode is set up and the key file written, because
        // the file goes into this store.
        ContextObjectPtr other = openLocalStore();
        ASSERT_TRUE(other);
        setUpAndLogIn(kOtherPin, PasswordClass::FourDigit);
        otherDevice_ = CryptoHelper::getDeviceID();
        // The key is copied by value, since it must still be at hand for comparison after the
        // first home is gone.
        otherKey_ = *DataKeyFactory::sharedInstance().getDataKeyForDevice(otherDevice_);
        ASSERT_EQ(other->writeKeyFileWithDataKey(otherKey_, otherDevice_, QStringLiteral("iPad"),
                                                 QStringLiteral("Anna's iPad"), QStringLiteral("iPad")),
                  ContextObject::KeyFileWrite::Written);
        // The bytes are read into memory now because the file does not outlast the home it lies
        // in.
        QFile file(other->keyFilePathForDeviceID(otherDevice_));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Synchronisation stops and the last local reference goes before the shared state is reset
        // and the home is dropped, so nothing of the first device carries over into the second.
        other->stopSynchronization();
        other.reset();
        (void)AuthenticationManagement::logOut();

        resetShared();
        // Without this reset the new home would be built while the old one still exists, because
        // the assignment below destroys the old object last.
        home_.reset();
        home_ = std::make_unique<testsupport::ScopedHome>();
        store_ = openLocalStore();
        ASSERT_TRUE(store_);
        setUpAndLogIn(QStringLiteral("this computer"), PasswordClass::LongPassword);
        // With equal device ids the copied file would count as this device's own, and the import
        // would prove nothing.
        ASSERT_NE(CryptoHelper::getDeviceID(), otherDevice_);
        QFile copy(store_->keyFilePathForDeviceID(otherDevice_));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        // A short write would leave a damaged key file and make later failures hard to read, so
        // the length is checked here.
        ASSERT_EQ(copy.write(bytes), bytes.size());
    }

    CPWFiCloudAuthentication* authentication() const { return qobject_cast<CPWFiCloudAuthentication*>(stage()); }
    void startAndRead(const QString& device) {
        start(ChangePasswordWorkFlow::authenticateContextForDevice(store_, device, completion()));
        ASSERT_TRUE(authentication());
        // The first stage reads the key file in the background; its hidden progress bar is the
        // sign that the labels and buttons are settled.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !authentication()->progressBarIndicator()->isVisible(); }));
    }
    // True only if a key is stored for that device and it equals the original, so a wrongly
    // decrypted key does not pass.
    [[nodiscard]] bool holdsOtherKey() const {
        const std::optional<SecureBytes> key = DataKeyFactory::sharedInstance().getDataKeyForDevice(otherDevice_);
        return key && *key == otherKey_;
    }
    QString titleText() const { return stage()->findChild<QLabel*>(QStringLiteral("titleLabel"))->text(); }

    const QString kOtherPin = QStringLiteral("2468");
    ContextObjectPtr store_;
    QString otherDevice_;
    SecureBytes otherKey_;
};

TEST_F(OtherDeviceWorkflowTest, TheOtherDevicesPasscodeImportsItsKeys) {
    comeFromOtherDevice();
    // Shows that copying the file alone does not bring the key in, so the check at the end can be
    // credited to the wizard.
    ASSERT_FALSE(holdsOtherKey());
    startAndRead(otherDevice_);
    EXPECT_EQ(authentication()->deviceNameLabel()->text(), QStringLiteral("Anna's iPad"));
    EXPECT_FALSE(authentication()->deviceIconImage()->pixmap().isNull());
    EXPECT_FALSE(view()->backButton()->isVisible());
    clickContinue();

    // The kind used there, the wheel among them; going back and choosing again gives a fresh entry.
    auto* choice = qobject_cast<CPWFChoosePasswordType*>(stage());
    ASSERT_TRUE(choice);
    EXPECT_TRUE(choice->isInCheckMode());
    // One kind more than the four offered at first set-up: the passcode was chosen elsewhere, so a
    // kind that cannot be picked here must still be accepted.
    EXPECT_EQ(choice->list()->count(), 5);
    EXPECT_TRUE(stage()->findChild<QLabel*>(QStringLiteral("subTitleLabel"))->text().contains("Anna's iPad"));
    chooseKind(PasswordClass::LongPassword, true);
    ASSERT_EQ(stageName(), QStringLiteral("CPWFCheckiCloudPassword"));
    QTest::mouseClick(view()->backButton(), Qt::LeftButton);
    settle();
    ASSERT_EQ(stageName(), QStringLiteral("CPWFChoosePasswordType"));
    chooseKind(PasswordClass::FourDigit, true);
    ASSERT_EQ(stageName(), QStringLiteral("CPWFCheckiCloudPassword"));
    // Authentication, kind and entry: the entry left by going back was replaced and not stacked,
    // which would have made four.
    EXPECT_EQ(wizard()->viewControllers().size(), 3);
    EXPECT_TRUE(stage()->findChild<FourDigitKeypad*>());

    // This computer's passcode is not the other device's.
    typePasscode(QStringLiteral("1111"));
    EXPECT_EQ(titleText(), QStringLiteral("Wrong Passcode"));
    EXPECT_TRUE(results.isEmpty());
    typePasscode(kOtherPin);
    // The import finishes after the typing has returned, so the result has to be waited for.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !results.isEmpty(); }));
    EXPECT_EQ(results, QList<bool>{true});
    EXPECT_TRUE(holdsOtherKey());
}

TEST_F(OtherDeviceWorkflowTest, FailedKeyImportKeepsTheWizardOnItsStage) {
    comeFromOtherDevice();
    startAndRead(otherDevice_);
    clickContinue();
    chooseKind(PasswordClass::FourDigit, true);
    // The file goes away between the check and the import (synchronisation removed it).
    ASSERT_TRUE(QFile::remove(store_->keyFilePathForDeviceID(otherDevice_)));
    typePasscode(kOtherPin);
    // Reaching the entry stage shows that the failure did not move the wizard on.
    auto* entry = qobject_cast<CPWFCheckiCloudPassword*>(stage());
    ASSERT_TRUE(entry);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !entry->isImporting(); }));
    settle();
    // A failed import does not report an end; the completion runs once, with false, when Cancel is
    // clicked below.
    EXPECT_TRUE(results.isEmpty());
    EXPECT_EQ(stageName(), QStringLiteral("CPWFCheckiCloudPassword"));
    EXPECT_TRUE(entry->errorLabel()->isVisible());
    EXPECT_FALSE(holdsOtherKey());
    // The typed digits are cleared, so the next attempt starts from an empty entry.
    EXPECT_EQ(stage()->findChild<FourDigitKeypad*>()->enteredCount(), 0);
    QTest::mouseClick(view()->cancelButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(results, QList<bool>{false});
}

TEST_F(OtherDeviceWorkflowTest, MissingKeyFileLeavesAWarningAndOnlyCancel) {
    store_ = openLocalStore();
    setUpAndLogIn(QStringLiteral("this computer"), PasswordClass::LongPassword);
    // A fresh UUID belongs to no device, so the store has no key file under it.
    startAndRead(CryptoHelper::getUUID());
    // Without a key file there is no device name to show, so the text names the store instead.
    EXPECT_TRUE(authentication()->deviceNameLabel()->text().contains(store_->displayName()));
    EXPECT_FALSE(view()->nextButton()->isEnabled());
    EXPECT_TRUE(view()->cancelButton()->isVisible());
}

// The stage and the synchronisation service draw the device with one rule: the idiom alone, spelled exactly, picks
// the picture; the device's type plays no part.
TEST_F(OtherDeviceWorkflowTest, DevicePictureFollowsTheIdiomInTheKeyFile) {
    // In the second row a Mac with the idiom iPhone gets the iPhone picture. "android" in lower
    // case gets none, and neither does a type of iPad without an idiom.
    const struct {
        const char* type;
        const char* idiom;
        const char* picture;
    } cases[] = {{"iPad", "iPad", "IconSectionCategory_iPad-dark.png"},
                 {"Mac", "iPhone", "IconSectionCategory_iPhone-dark.png"},
                 {"", "Mac", "IconSectionCategory_Mac-dark.png"},
                 {"", "Android", "IconSectionCategory_Android-dark.png"},
                 {"iPad", "", ""},
                 {"", "android", ""},
                 {"", "Windows Phone", ""}};
    for (const auto& c : cases) {
        QVariantMap keyInfo{{QStringLiteral("device_type"), QString::fromUtf8(c.type)}};
        // An empty idiom is left out of the map altogether, which tests the missing entry and not
        // an empty string.
        if (*c.idiom)
            keyInfo.insert(QStringLiteral("device_userInterfaceIdiom"), QString::fromUtf8(c.idiom));
        EXPECT_EQ(ContextObject::deviceImageForKeyInfo(keyInfo), QString::fromUtf8(c.picture)) << c.type << c.idiom;
    }
}

} // namespace
