/*
 * Moves one file in each direction between a started device and the container, and records the
 * show and hide notices as a string of S and H. Each row is judged on its own stretch of that
 * string, and file contents are compared only after both rows have run.
 */
#include "iCloudDevice.h"

#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"

namespace {

// Every copy between the container and the store raises synchronisation's activity for its time, so the outline's
// indicator turns while files move and stops once they have.
TEST_F(iCloudFixture, MirrorCopiesAnnounceSynchronisationActivity) {
    const std::unique_ptr<iCloudTestDevice> device = startDevice();
    QString posted;
    // The observers append to posted by reference; declared after it, they are destroyed first.
    std::vector<NotificationObserver> observers;
    for (const QString& name :
         {Notifications::NotificationShowMacNetworkIndicator, Notifications::NotificationHideMacNetworkIndicator}) {
        observers.push_back(NotificationCenter::defaultCenter().addObserver(name, [&posted](const Notification& n) {
            posted += QLatin1Char(n.name == Notifications::NotificationShowMacNetworkIndicator ? 'S' : 'H');
        }));
    }
    const QString category = QStringLiteral("/RootUserDocument/c_0C0C0C0C-1111-4111-8111-0C0C0C0C0C0C");
    const QString down = category + QStringLiteral("/i_0A0A0A0A-2222-4222-8222-0A0A0A0A0A0A/file");
    const QString up = category + QStringLiteral("/i_0B0B0B0B-3333-4333-8333-0B0B0B0B0B0B/file");
    const struct {
        const char* name;
        std::function<void()> transfer;
    } copies[] = {{"from the container",
                   [&] {
                       writeInContainer(down, "theirs", at(1));
                       device->turn();
                   }},
                  {"to the container", [&] {
                       device->write(up, "mine", at(2));
                       device->run();
                   }}};
    for (const auto& copy : copies) {
        SCOPED_TRACE(copy.name);
        // Earlier notices are dropped, so an S cannot be left over from the previous row.
        posted.clear();
        copy.transfer();
        // Leaves time for notices that arrive through the event loop.
        testsupport::processEventsFor(std::chrono::milliseconds(50));
        EXPECT_TRUE(posted.contains(QLatin1Char('S'))) << posted.toStdString();
        // SH and SHSH pass while SHS fails: several bursts are fine if the last notice is a hide.
        EXPECT_TRUE(posted.endsWith(QLatin1Char('H'))) << posted.toStdString();
    }
    EXPECT_EQ(device->read(down), QByteArray("theirs"));
    EXPECT_EQ(inContainer(up), QByteArray("mine"));
}

} // namespace
