#include "backup/keychain/KeyChainModel.h"
#include "backup/keychain/LibsecretSource.h"
#include "model/ModelFixture.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Starts a keyring on the private bus and seeds it: one web account stored for HTTPS and for HTTP, an FTP account,
// a mail account and a Wi-Fi network. Then prints the bus address and waits until its input is closed.
const char* kSeedScript = R"(
printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || exit 3
store() { printf '%s' "$1"; }
store 's3cret;"x"' | secret-tool store --label=Example xdg:schema org.gnome.keyring.NetworkPassword \
    user alice server example.com protocol https object /login || exit 4
store older | secret-tool store --label='Example plain' xdg:schema org.gnome.keyring.NetworkPassword \
    user alice server example.com protocol http || exit 4
store files | secret-tool store --label=Files xdg:schema org.gnome.keyring.NetworkPassword \
    user bob server ftp.example.com protocol ftp || exit 4
store mail | secret-tool store --label=Mail xdg:schema org.gnome.keyring.NetworkPassword \
    user alice server imap.example.com protocol imap || exit 4
store wireless | secret-tool store --label='Network secret for Home Net/802-11-wireless-security/psk' \
    xdg:schema org.freedesktop.NetworkManager.Connection connection-uuid 0f0e setting-name 802-11-wireless-security \
    setting-key psk || exit 4
echo "BUS=$DBUS_SESSION_BUS_ADDRESS"
exec cat >/dev/null
)";

class KeyChainSecretServiceTest : public ModelFixture {};

// A private session bus with its own keyring, seeded with the command-line tool, read through the desktop's
// Secret Service: the import offers the web and FTP passwords and the Wi-Fi network, and makes their items.
TEST_F(KeyChainSecretServiceTest, ImportsSeededKeyring) {
    for (const char* program : {"dbus-run-session", "gnome-keyring-daemon", "secret-tool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            GTEST_SKIP() << program << " is not installed (scripts/setup.sh installs it)";

    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("run")));
    ASSERT_TRUE(QFile::setPermissions(home.filePath(QStringLiteral("run")),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    QProcess session;
    session.setProcessEnvironment(environment);
    session.start(QStringLiteral("dbus-run-session"),
                  {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), QString::fromUtf8(kSeedScript)});
    ASSERT_TRUE(session.waitForStarted());
    QByteArray line;
    while (!line.endsWith('\n') && session.state() == QProcess::Running && session.waitForReadyRead(20000))
        line += session.readAllStandardOutput();
    ASSERT_TRUE(line.startsWith("BUS=")) << "keyring not seeded: " << session.readAllStandardError().toStdString();

    const bool hadBus = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray previousBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", line.mid(4).trimmed());
    {
        KeyChainModel model(std::make_shared<LibsecretSource>());
        QStringList offered;
        for (const KeyChainTypePtr& group : model.types())
            for (const KeyChainObjectPtr& object : group->keyChainObjects()) {
                offered.append(group->uniqueID() + QLatin1Char(':') + object->cellTitle() + QLatin1Char(':') +
                               object->protocolCode());
                object->setSelected(true);
            }
        EXPECT_EQ(offered, (QStringList{QStringLiteral("1-web:Example:https"), QStringLiteral("2-FTP:Files:ftp"),
                                        QStringLiteral("5-WIFI:Home Net:")}));
        model.retrieveAllPassword();
        const CatICPtr category = model.saveSelectedKeyChain();
        ASSERT_TRUE(category);
        QHash<QString, ItemICPtr> byTitle;
        for (const ItemICPtr& item : category->itemICInCategory())
            byTitle.insert(item->title().value_or(QString()), item);
        ASSERT_EQ(byTitle.size(), 3);
        const auto value = [&](const char* title, const char* field) {
            const ItemICPtr item = byTitle.value(QString::fromUtf8(title));
            return item ? item->getValueForFieldName(QString::fromUtf8(field)).value_or(QString()) : QString();
        };
        EXPECT_EQ(value("Example", "Password"), QStringLiteral("s3cret;\"x\""));
        EXPECT_EQ(value("Example", "Url"), QStringLiteral("https://example.com/login"));
        EXPECT_EQ(value("Files", "Password"), QStringLiteral("files"));
        EXPECT_EQ(value("Home Net", "Network Name"), QStringLiteral("Home Net"));
        EXPECT_EQ(value("Home Net", "Password"), QStringLiteral("wireless"));
    }
    if (!hadBus)
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", previousBus);
    session.closeWriteChannel();
    EXPECT_TRUE(session.waitForFinished(20000));
}

} // namespace
