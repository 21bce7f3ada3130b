#include "iCloudDevice.h"

#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"

namespace {

// Every copy between the container and the store raises synchronisation's activity for its time, so the outline's
// indicator turns while files move and stops once they have.
TEST_F(iCloudFixture, MirrorCopiesAnnounceSynchronisationActivity) {
    const std::unique_ptr<iCloudTestDevice> device = startDevice();
    QString posted;
    std::vector<NotificationObserver> observers;
    for (const QString& name :
         {Notifications::NotificationShowMacNetworkIndicator, Notifications::NotificationHideMacNetworkIndicator}) {
        observers.push_back(NotificationCenter::defaultCenter().addObserver(name, [&posted](const Notification& n) {
            posted += QLatin1Char(n.name == Notifications::NotificationShowMacNetworkIndicator ? 'S' : 'H');
        }));
    }
    const QString down = QStringLiteral("/RootUserDocument/c_AA/i_BB/file");
    const QString up = QStringLiteral("/RootUserDocument/c_AA/i_CC/file");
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
        posted.clear();
        copy.transfer();
        testsupport::processEventsFor(std::chrono::milliseconds(50));
        EXPECT_TRUE(posted.contains(QLatin1Char('S'))) << posted.toStdString();
        EXPECT_TRUE(posted.endsWith(QLatin1Char('H'))) << posted.toStdString();
    }
    EXPECT_EQ(device->read(down), QByteArray("theirs"));
    EXPECT_EQ(inContainer(up), QByteArray("mine"));
}

} // namespace
