#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

// One running application per home: the first instance listens on a local socket that only this user can open; a
// later one started on the same home hands its links and files to it and exits. Each message is a length and its
// UTF-8 text; longer messages, or more of them than one start-up can bring, end the connection unread.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxMessageBytes = 8 * 1024;
    static constexpr int kMaxMessages = 32;

    explicit SingleInstance(const QString& home, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket's name for a home: the same for every spelling of the same folder.
    [[nodiscard]] static QString serverName(const QString& home);
    // Hands the messages to the instance running on `home`; false when none answers (nothing was handed over).
    [[nodiscard]] static bool sendToRunning(const QString& home, const QStringList& messages, int timeoutMs = 3000);

    // Starts listening, replacing a socket left behind by an instance that ended without closing it.
    [[nodiscard]] bool listen();

signals:
    void messageReceived(const QString& message);

private:
    void takeConnection();

    QString name_;
    QLocalServer* server_ = nullptr;
};
