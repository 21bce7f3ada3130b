/*
 * Checks small helpers by their edge cases: calling an operation by name, joining and filling
 * lists, comparing version numbers, answering platform questions and announcing the door lock. The
 * first helper works through Qt's meta-object system, so a receiver class with invokable methods,
 * a slot and a signal is defined for it. The system version and the notification centre are global
 * state, and the tests that replace them put them back at the end.
 */
#include "common/TestSupport.h"

#include "platform/NotificationCenter.h"
#include "store/util/ApplicationVersionManager.h"
#include "store/util/ArrayUtils.h"
#include "store/util/GlobalNotification.h"
#include "store/util/MutableArrayUtil.h"
#include "store/util/PerformSelectorIfExists.h"
#include "store/util/SystemVersionManager.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>

// A receiver with one operation of each kind. Q_OBJECT makes them findable by name, and because
// the class is in a source file, the generated moc file has to be included at the end.
class OptionalOperations : public QObject {
    Q_OBJECT
public:
    int calls = 0;
    Q_INVOKABLE int answer() { return ++calls * 42; }
    // This overload does not count its calls, and its result differs from that of the other one.
    // Choosing it by mistake would show in both columns of the table.
    Q_INVOKABLE QString describe(int) { return QStringLiteral("with argument"); }
    Q_INVOKABLE void describe() { ++calls; }
signals:
    void reloadData();
public slots:
    // Adds 10 instead of 1, so that a slot call is recognisable in the running total.
    void refresh() { calls += 10; }
};

TEST(PerformSelectorIfExists, CallsOnlyOperationsTheReceiverHas) {
    OptionalOperations receiver;
    int emitted = 0;
    QObject::connect(&receiver, &OptionalOperations::reloadData, [&emitted] { ++emitted; });
    // The receiver is shared by the rows, so the totals build up: 1 after answer, 2 after
    // describe, 12 after refresh. An empty optional means that nothing was called, while an
    // invalid QVariant means that a method without a result was.
    const struct {
        const char* selector;
        std::optional<QVariant> result;
        int callsAfter;
    } cases[] = {
        {"answer", QVariant(42), 1},      {"describe", QVariant(), 2}, // the form without argument
        {"refresh", QVariant(), 12},                                   // a slot
        {"missing", std::nullopt, 12},                                 // nothing happens
        {"reloadData", std::nullopt, 12}, {"", std::nullopt, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector);
        EXPECT_EQ(PerformSelectorIfExists::performSelectorIfExists(&receiver, c.selector), c.result);
        EXPECT_EQ(receiver.calls, c.callsAfter);
    }
    // The signal exists under its name, but only methods and slots count as operations, so it must
    // not have been emitted.
    EXPECT_EQ(emitted, 0);
    EXPECT_EQ(PerformSelectorIfExists::performSelectorIfExists(nullptr, "answer"), std::nullopt);
}

TEST(Collections, ConcatenateAndAddOnlySomething) {
    EXPECT_EQ(ArrayUtils::concatenatedArrayString({}), QString(""));
    EXPECT_EQ(ArrayUtils::concatenatedArrayString({"ab", "", "c d"}), QStringLiteral("abc d"));

    QVariantList array{1};
    EXPECT_FALSE(MutableArrayUtil::addObjectIfNotNil(array, QVariant()));
    EXPECT_EQ(array, QVariantList{1});
    // A null QString wrapped in a QVariant is still a valid value and is added. Only an invalid
    // QVariant counts as nothing.
    EXPECT_TRUE(MutableArrayUtil::addObjectIfNotNil(array, QString()));
    EXPECT_EQ(array, (QVariantList{1, QString()}));
}

// Only the leading major.minor part counts, read as a decimal number. So 10.10 is 10.1 and lies
// below 10.9, while 10.9.5 counts as 10.9. An empty version counts as 0, and spaces before or text
// after the number do no harm.
TEST(SystemVersionManager, ComparesVersionsAsSingleNumbers) {
    const struct {
        const char* system;
        const char* asked;
        bool atLeast;
    } cases[] = {
        {"10.9.5", "10.9", true}, {"10.10", "10.9", false},   {"10.9", "10.9", true}, {"10.8.2", "10.9", false},
        {"12", "10.9", true},     {"unknown", "10.9", false}, {"", "0", true},        {" 11.2 beta", "11.1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.system) + " >= " + c.asked);
        SystemVersionManager::setSystemVersion(QString::fromLatin1(c.system));
        EXPECT_EQ(SystemVersionManager::systemVersionIsGreaterThanOrEqualTo(QString::fromLatin1(c.asked)), c.atLeast);
        // Despite its name, the Mavericks question means 10.9 or later: it is also true for 12.
        if (QByteArray(c.asked) == "10.9") {
            EXPECT_EQ(SystemVersionManager::isOSXMavericks(), c.atLeast);
        }
    }
    // Removes the override, so that later tests see the version of the real system again.
    SystemVersionManager::setSystemVersion(std::nullopt);
    EXPECT_EQ(SystemVersionManager::systemVersion(), QSysInfo::productVersion());
}

// The platform answers agree with one another: a desktop, never also a telephone or a tablet. (What peers see of
// this device is checked where it is written: the per-device key files and the picture cache identifier.)
TEST(SystemVersionManager, PlatformAnswersAreConsistent) {
    // The iOS 5 question is answered with yes on the desktop too, although the iOS 7 and device
    // questions are not.
    EXPECT_TRUE(SystemVersionManager::isMacDevice() && SystemVersionManager::isMac() && SystemVersionManager::isIOS5());
    EXPECT_FALSE(SystemVersionManager::isIOSDevice() || SystemVersionManager::isIOS7() ||
                 SystemVersionManager::isIpad() || SystemVersionManager::isIphone() ||
                 SystemVersionManager::is4InchesDisplay() || SystemVersionManager::isiPadRetinaDisplay());
    EXPECT_TRUE(ApplicationVersionManager::isDesktopEdition());
    EXPECT_TRUE(ApplicationVersionManager::isDiaporamaAvailable());
}

TEST(GlobalNotification, DoorLockReachesItsObserversWhileTheyLive) {
    // A centre of its own keeps observers of other tests out. The inner block ends the life of
    // observers and tokens before the centre is taken away.
    NotificationCenter::setDefaultCenter(std::make_unique<NotificationCenter>());
    {
        int heard = 0;
        int heardByGone = 0;
        // Starts with a valid value, so that finding it invalid later proves the notification had
        // overwritten it.
        QVariant object = QStringLiteral("unset");
        QObject observer;
        auto goneObserver = std::make_unique<QObject>();
        const NotificationObserver token =
            GlobalNotification::addObserverForDoorLock(&observer, [&](const Notification& notification) {
                ++heard;
                object = notification.object;
            });
        const NotificationObserver goneToken =
            GlobalNotification::addObserverForDoorLock(goneObserver.get(), [&](const Notification&) { ++heardByGone; });
        // The observer goes while its token is still held, so it is the end of the object that
        // must stop the delivery.
        goneObserver.reset();

        GlobalNotification::sendNotificationForDoorLock();
        EXPECT_TRUE(testsupport::waitUntil([&] { return heard == 1; }));
        EXPECT_FALSE(object.isValid()); // posted without object
        // Posting by the plain name reaches the same observer, which fixes the name that other
        // senders have to use.
        NotificationCenter::defaultCenter().post(QStringLiteral("lockTheApplication"), QStringLiteral("any sender"));
        EXPECT_TRUE(testsupport::waitUntil([&] { return heard == 2; }));
        // Checked after two deliveries to the living observer, so the removed one had two chances
        // to be called.
        EXPECT_EQ(heardByGone, 0);
    }
    NotificationCenter::setDefaultCenter(nullptr);
}

#include "UtilitiesTest.moc"
