#include "ShellFixture.h"

#include "shell/services/SessionAppActivity.h"

#include "store/passcodes/AuthenticationManagement.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassMain.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <poll.h>
#include <unistd.h>

namespace {

const QString kSessionPasscode = QStringLiteral("correct horse");

// logind as the program sees it, on a private bus: each inhibitor is one end of a pipe whose other end stays here,
// so the test sees the moment the program lets an inhibitor go (the kept end then reads end-of-file).
class SessionFakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    ~SessionFakeLogind() override {
        for (int fd : keptEnds)
            ::close(fd);
    }

    QStringList calls;
    QList<int> keptEnds;

    // Whether the program still holds inhibitor number `i`.
    [[nodiscard]] bool held(int i) const {
        pollfd kept{keptEnds.at(i), POLLIN, 0};
        if (::poll(&kept, 1, 0) <= 0)
            return true;
        char byte = 0;
        return ::read(keptEnds.at(i), &byte, 1) != 0;
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode) {
        calls << QStringList{what, who, why, mode}.join(QLatin1Char('|'));
        int ends[2];
        if (::pipe(ends) != 0)
            return {};
        keptEnds << ends[0];
        QDBusUnixFileDescriptor handed(ends[1]); // a copy: the reply carries its own
        ::close(ends[1]);
        return handed;
    }
};

class SessionAppActivityTest : public ShellFixture {
protected:
    void SetUp() override {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed (scripts/setup.sh installs it)";
        bus_.start(daemon,
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(bus_.waitForStarted(5000));
        ASSERT_TRUE(bus_.waitForReadyRead(5000));
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        ASSERT_FALSE(address_.isEmpty());
        QDBusConnection logindSide = QDBusConnection::connectToBus(address_, QStringLiteral("qv-test-logind"));
        ASSERT_TRUE(logindSide.isConnected());
        ASSERT_TRUE(logindSide.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind_,
                                              QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(logindSide.registerService(QStringLiteral("org.freedesktop.login1")));
        ASSERT_TRUE(PasswordClass::mainPassword()->setPasswordForTheFirstTime(
            kSessionPasscode, PasswordClass::LongPassword, {}, {}, {}, {}));
    }
    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("qv-test-app"));
        QDBusConnection::disconnectFromBus(QStringLiteral("qv-test-logind"));
        if (bus_.state() != QProcess::NotRunning) {
            bus_.terminate();
            if (!bus_.waitForFinished(3000))
                bus_.kill();
        }
    }
    [[nodiscard]] QDBusConnection appSide() const {
        return QDBusConnection::connectToBus(address_, QStringLiteral("qv-test-app"));
    }
    static void announceSleep(bool starting) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << starting;
        ASSERT_TRUE(QDBusConnection(QStringLiteral("qv-test-logind")).send(signal));
    }

    QProcess bus_;
    QString address_;
    SessionFakeLogind logind_;
};

// The system waits for the lock exactly while the safe is open: a "delay" inhibitor for sleep is taken at the
// unlock, still held while the sleep lock runs and let go right after it, taken again at the wake-up while the
// safe is open, and let go when the safe closes, also when it closes before logind has answered.
TEST_F(SessionAppActivityTest, SleepDelayIsHeldExactlyWhileTheSafeIsOpen) {
    SessionAppActivity activity(appSide(), appSide());
    EXPECT_TRUE(activity.watchesSleep());
    QTest::qWait(50);
    EXPECT_TRUE(logind_.calls.isEmpty()); // the closed safe wants no delay
    EXPECT_FALSE(activity.holdsSleepDelay());

    ASSERT_TRUE(AuthenticationManagement::authenticateWithMainPassword(kSessionPasscode));
    ASSERT_TRUE(QTest::qWaitFor([&] { return activity.holdsSleepDelay(); }, 5000));
    EXPECT_EQ(logind_.calls,
              QStringList{QStringLiteral("sleep|quiVern|The safe is locked before the computer sleeps|delay")});
    EXPECT_TRUE(logind_.held(0));

    std::optional<bool> heldDuringLock;
    QObject::connect(&activity, &AppActivity::willSleep, &activity, [&] { heldDuringLock = logind_.held(0); });
    announceSleep(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return heldDuringLock.has_value(); }, 5000));
    EXPECT_TRUE(*heldDuringLock);
    EXPECT_FALSE(activity.holdsSleepDelay());
    EXPECT_FALSE(logind_.held(0));

    // Awake with the safe still open (sleep locking switched off): a new delay.
    announceSleep(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return activity.holdsSleepDelay(); }, 5000));
    ASSERT_EQ(logind_.calls.size(), 2);
    EXPECT_TRUE(logind_.held(1));
    ASSERT_TRUE(AuthenticationManagement::logOut());
    EXPECT_FALSE(activity.holdsSleepDelay());
    EXPECT_FALSE(logind_.held(1));

    // Opened and closed again before logind answers: the late answer is not kept.
    ASSERT_TRUE(AuthenticationManagement::authenticateWithMainPassword(kSessionPasscode));
    ASSERT_TRUE(AuthenticationManagement::logOut());
    ASSERT_TRUE(QTest::qWaitFor([&] { return logind_.calls.size() == 3; }, 5000));
    QTest::qWait(100);
    EXPECT_FALSE(activity.holdsSleepDelay());
    EXPECT_FALSE(logind_.held(2));
}

} // namespace

#include "SessionAppActivityTest.moc"
