#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

// A quivern-backend of the build, started on a free port of 127.0.0.1 with its own data folder (or a given one)
// and stopped when this goes away, or when the process that started it ends in any way.
class BackendProcess {
public:
    explicit BackendProcess(const QStringList& extraArguments = {}, const QString& dataDir = {});
    ~BackendProcess();
    BackendProcess(const BackendProcess&) = delete;
    BackendProcess& operator=(const BackendProcess&) = delete;

    [[nodiscard]] bool isRunning() const { return port_ != 0; }
    [[nodiscard]] quint16 port() const { return port_; }
    [[nodiscard]] QUrl address() const;
    [[nodiscard]] QString dataDir() const { return dataDir_; }
    [[nodiscard]] QString errorOutput() const { return errors_; }
    [[nodiscard]] qint64 processId() const { return process_.processId(); }
    // The server's resident memory in kB (from /proc), or -1.
    [[nodiscard]] qint64 residentKb() const;
    // The .eml files of the outbox, oldest name first.
    [[nodiscard]] QStringList mails() const;
    void stop();

    [[nodiscard]] static QString executable();

private:
    QTemporaryDir ownData_;
    QString dataDir_;
    QProcess process_;
    quint16 port_ = 0;
    QString errors_;
};

// The HTML part and decoded subject of an .eml file the backend wrote.
struct OutboxMail {
    QString to;
    QString replyTo;
    QString subject;
    QString html;
    QByteArray inlineImage; // the picture shown as "cid:image.jpg"

    [[nodiscard]] static OutboxMail read(const QString& path);
};
