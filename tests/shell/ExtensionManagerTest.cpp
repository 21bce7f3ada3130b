#include "shell/logic/ExtensionManager.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct PortGuard {
    ~PortGuard() { ExtensionManager::setPort(ExtensionManager::kDefaultPort); }
};

TEST(ExtensionManagerTest, RestartIsAGetOnTheLoopbackThatNeverWaits) {
    PortGuard guard;
    QTcpServer helper;
    ASSERT_TRUE(helper.listen(QHostAddress::LocalHost));
    ExtensionManager::setPort(helper.serverPort());

    // The helper accepts but never answers: the call still returns at once.
    ExtensionManager::restartExtensionDaemonServer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return helper.hasPendingConnections(); }, 5000));
    QTcpSocket* connection = helper.nextPendingConnection();
    QByteArray request;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            request += connection->readAll();
            return request.contains("\r\n\r\n");
        },
        5000));
    EXPECT_TRUE(request.startsWith("GET /restart HTTP/1.1\r\n")) << request.toStdString();

    // The helper hangs up: the request ends now rather than being cut off, half done, when the process exits.
    connection->abort();
    helper.close();
    QTest::qWait(200);
}

TEST(ExtensionManagerTest, OnlyPlainCommandsAreSent) {
    for (const char* command : {"", "../admin", "restart?x=1", "a b", "r%2Fx"})
        EXPECT_FALSE(ExtensionManager::requestDaemonWebServerWithValue(QString::fromUtf8(command))) << command;
}

TEST(ExtensionManagerTest, NoHelperListeningCostsNothing) {
    PortGuard guard;
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    ExtensionManager::setPort(closedPort);
    EXPECT_TRUE(ExtensionManager::requestDaemonWebServerWithValue(QStringLiteral("restart")));
    QTest::qWait(50); // the refused connection ends quietly
}

} // namespace
