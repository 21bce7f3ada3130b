#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

// A private session bus with its own unlocked keyring, started with `dbus-run-session` and seeded with the
// command-line tool: one web account stored for HTTPS and for HTTP, an FTP account, a mail account and a Wi-Fi
// network. While the session lives, this process talks to that bus; the previous bus comes back when it ends.
class KeyringSession {
public:
    // The tools the session needs that are missing here (scripts/setup.sh installs them).
    [[nodiscard]] static QString missingTool() {
        for (const char* program : {"dbus-run-session", "gnome-keyring-daemon", "secret-tool"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                return QString::fromLatin1(program);
        return QString();
    }

    // Starts and seeds the keyring; an empty answer when it runs, else what went wrong.
    [[nodiscard]] QString start() {
        if (!QDir(home_.path()).mkpath(QStringLiteral("run")) ||
            !QFile::setPermissions(home_.filePath(QStringLiteral("run")),
                                   QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
            return QStringLiteral("no runtime folder");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home_.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.filePath(QStringLiteral("run")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home_.filePath(QStringLiteral("data")));
        session_.setProcessEnvironment(environment);
        session_.start(QStringLiteral("dbus-run-session"),
                       {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), QString::fromUtf8(kScript)});
        if (!session_.waitForStarted())
            return QStringLiteral("dbus-run-session did not start");
        QByteArray line;
        while (!line.endsWith('\n') && session_.state() == QProcess::Running && session_.waitForReadyRead(20000))
            line += session_.readAllStandardOutput();
        if (!line.startsWith("BUS="))
            return QStringLiteral("keyring not seeded: ") + QString::fromUtf8(session_.readAllStandardError());
        hadBus_ = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
        previousBus_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", line.mid(4).trimmed());
        started_ = true;
        return QString();
    }

    // Locks the keyring that holds the seeded passwords. The tool may crash once it has locked it (0.20), so its
    // exit is not read: the caller checks that the passwords are locked.
    void lock() const {
        QProcess tool;
        tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lock"), QStringLiteral("--collection=login")});
        (void)tool.waitForFinished(20000);
    }

    // Stores one more network password whose secret is given byte for byte (a NUL, bytes that are not text);
    // false when the tool failed.
    [[nodiscard]] bool storeNetworkPassword(const QString& label, const QString& user, const QString& server,
                                            const QString& protocol, const QByteArray& secret) const {
        QProcess tool;
        tool.start(QStringLiteral("secret-tool"),
                   {QStringLiteral("store"), QStringLiteral("--label=") + label, QStringLiteral("xdg:schema"),
                    QStringLiteral("org.gnome.keyring.NetworkPassword"), QStringLiteral("user"), user,
                    QStringLiteral("server"), server, QStringLiteral("protocol"), protocol});
        if (!tool.waitForStarted())
            return false;
        tool.write(secret);
        tool.closeWriteChannel();
        return tool.waitForFinished(20000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }

    // Gives the bus back and ends the session; false when it did not end.
    bool stop() {
        if (!started_)
            return true;
        started_ = false;
        if (!hadBus_)
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", previousBus_);
        session_.closeWriteChannel();
        return session_.waitForFinished(20000);
    }

    ~KeyringSession() { (void)stop(); }

private:
    // Prints the bus address once seeded, then waits until its input is closed.
    static constexpr const char* kScript = R"(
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

    QTemporaryDir home_;
    QProcess session_;
    bool started_ = false;
    bool hadBus_ = false;
    QByteArray previousBus_;
};
