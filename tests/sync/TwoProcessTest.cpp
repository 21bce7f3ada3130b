/*
 * Runs two copies of a helper program as separate processes and drives them through one shared
 * cloud folder, so no object in memory links the two sides. Each command goes out as one line on
 * standard input, and the next line of standard output is taken as its answer, which keeps the two
 * in step. Both sides are linked and reconciled first. After that, each change is followed by an
 * "idle" to the side that made it, then to the other, before the other's view is compared.
 */
#include "common/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One headless device process, asked one command at a time.
class DeviceProcess {
public:
    DeviceProcess(const QString& home, const QString& cloud) {
        // The path starts from the test program's own folder, so the working directory of the test
        // run does not matter.
        process_.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/qv_sync_device"));
        process_.setArguments({QStringLiteral("--home"), home, QStringLiteral("--cloud"), cloud});
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
    }
    // A failed ASSERT leaves the test before quit() is reached, and this ends the process then.
    // After a normal quit the state is NotRunning and nothing happens.
    ~DeviceProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    [[nodiscard]] bool started() { return process_.waitForStarted(5000); }

    // Sends the command and waits for its one-line answer.
    QString ask(const QString& command) {
        process_.write((command + QLatin1Char('\n')).toUtf8());
        // One wait may bring only part of a line, hence the loop. The ten seconds count for each
        // wait, not for the whole answer; when one runs out, the error text becomes the answer and
        // shows up in the failed comparison.
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(10000))
                return QStringLiteral("<no answer: %1>").arg(QString::fromUtf8(process_.readAllStandardError()));
        }
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    [[nodiscard]] bool quit() {
        // The order matters: the exit code means something only once the process has finished.
        return ask(QStringLiteral("quit")) == QLatin1String("bye") && process_.waitForFinished(5000) &&
               process_.exitCode() == 0;
    }

private:
    QProcess process_;
};

// Two application processes with their own homes share one cloud folder: an item made on one is read on the
// other, then edited there and removed, and each change comes back.
TEST(TwoProcessTest, TwoDeviceProcessesShareOneCloudFolder) {
    testsupport::ScopedHome home;
    const QString cloud = home.filePath(QStringLiteral("Cloud"));
    ASSERT_TRUE(QDir().mkpath(cloud));
    DeviceProcess a(home.filePath(QStringLiteral("A")), cloud);
    DeviceProcess b(home.filePath(QStringLiteral("B")), cloud);
    ASSERT_TRUE(a.started());
    ASSERT_TRUE(b.started());
    const QString item = QStringLiteral(
        "/RootUserDocument/c_AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA/i_BBBBBBBB-BBBB-4BBB-8BBB-BBBBBBBBBBBB/file2");

    EXPECT_EQ(a.ask(QStringLiteral("link")), QStringLiteral("ok"));
    EXPECT_EQ(a.ask(QStringLiteral("reconcile first")), QStringLiteral("ok"));
    EXPECT_EQ(b.ask(QStringLiteral("link")), QStringLiteral("ok"));
    EXPECT_EQ(b.ask(QStringLiteral("reconcile first")), QStringLiteral("ok"));

    EXPECT_EQ(a.ask(QStringLiteral("write %1 made on A").arg(item)), QStringLiteral("ok"));
    // The writer goes first: B can only find what A has already put into the folder.
    EXPECT_EQ(a.ask(QStringLiteral("idle")), QStringLiteral("idle"));
    EXPECT_EQ(b.ask(QStringLiteral("idle")), QStringLiteral("idle"));
    EXPECT_EQ(b.ask(QStringLiteral("read ") + item), QStringLiteral("made on A"));

    EXPECT_EQ(b.ask(QStringLiteral("write %1 edited on B").arg(item)), QStringLiteral("ok"));
    EXPECT_EQ(b.ask(QStringLiteral("idle")), QStringLiteral("idle"));
    EXPECT_EQ(a.ask(QStringLiteral("idle")), QStringLiteral("idle"));
    EXPECT_EQ(a.ask(QStringLiteral("read ") + item), QStringLiteral("edited on B"));

    EXPECT_EQ(a.ask(QStringLiteral("remove ") + item), QStringLiteral("ok"));
    EXPECT_EQ(a.ask(QStringLiteral("idle")), QStringLiteral("idle"));
    EXPECT_EQ(b.ask(QStringLiteral("idle")), QStringLiteral("idle"));
    EXPECT_EQ(b.ask(QStringLiteral("read ") + item), QStringLiteral("<missing>"));

    EXPECT_TRUE(a.quit());
    EXPECT_TRUE(b.quit());
}

} // namespace
