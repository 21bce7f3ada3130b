#include "shell/logic/SingleInstance.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

const char* const kChildHome = "QV_TEST_INSTANCE_HOME";
const char* const kChildRuntime = "QV_TEST_INSTANCE_RUNTIME";
const char* const kChildArgument = "QV_TEST_INSTANCE_ARGUMENT";

// Run only as the second process of SecondProcessHandsItsArgumentOver: it plays a later start of the application
// in the same session (so the same runtime folder) and exits 0 when the running instance took its argument.
TEST(SingleInstanceChild, HandsOver) {
    if (qEnvironmentVariableIsEmpty(kChildHome))
        GTEST_SKIP() << "only run as a child process";
    qputenv("XDG_RUNTIME_DIR", qgetenv(kChildRuntime));
    EXPECT_TRUE(
        SingleInstance::sendToRunning(qEnvironmentVariable(kChildHome), {qEnvironmentVariable(kChildArgument)}));
}

TEST(SingleInstanceTest, SecondProcessHandsItsArgumentOver) {
    QTemporaryDir home;
    SingleInstance running(home.path());
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &SingleInstance::messageReceived);

    const QString link = QStringLiteral("quivern://sharing/import?objectId=A1&mail=a%40b.com");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildHome, home.path() + QStringLiteral("/./")); // another spelling of the same folder
    env.insert(kChildRuntime, qEnvironmentVariable("XDG_RUNTIME_DIR"));
    env.insert(kChildArgument, link);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SingleInstanceChild.*")});
    ASSERT_TRUE(child.waitForStarted());
    // The running side answers from its event loop, so wait by spinning it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toString(), link);
}

TEST(SingleInstanceTest, NothingRunningMeansNothingHandedOver) {
    QTemporaryDir home;
    EXPECT_FALSE(SingleInstance::sendToRunning(home.path(), {QStringLiteral("x")}, 500));
    QTemporaryDir other;
    EXPECT_NE(SingleInstance::serverName(home.path()), SingleInstance::serverName(other.path()));
}

TEST(SingleInstanceTest, OversizedMessagesAreDroppedUnread) {
    QTemporaryDir home;
    SingleInstance running(home.path());
    ASSERT_TRUE(running.listen());
    QSignalSpy received(&running, &SingleInstance::messageReceived);

    // A client in this process must not block: the server answers from this same event loop.
    const auto send = [&](QLocalSocket& socket, quint32 length, const QByteArray& body) {
        socket.connectToServer(SingleInstance::serverName(home.path()));
        QByteArray header(4, Qt::Uninitialized);
        qToBigEndian<quint32>(length, header.data());
        socket.write(header + body);
    };
    QLocalSocket oversized;
    send(oversized, SingleInstance::kMaxMessageBytes + 1, QByteArray(64, 'x'));
    EXPECT_TRUE(QTest::qWaitFor([&] { return oversized.state() == QLocalSocket::UnconnectedState; }, 5000));
    EXPECT_EQ(received.count(), 0);

    // The server still serves the next, well-formed hand-over (a message, then the empty end mark).
    QLocalSocket wellFormed;
    send(wellFormed, 11, QByteArray("/tmp/a.qvbk") + QByteArray(4, '\0'));
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.count() == 1; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return wellFormed.bytesAvailable() > 0; }, 5000));
    EXPECT_EQ(wellFormed.readAll(), "1");
}

} // namespace
