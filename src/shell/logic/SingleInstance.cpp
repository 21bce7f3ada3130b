/*
 * Joins a later start of the application to the one already running on the same home. Both sides
 * derive the same socket path from serverName(); sendToRunning() writes framed messages and blocks
 * for a one-byte answer, while takeConnection() collects them per connection and emits
 * messageReceived only once the empty closing frame arrives. sendToRunning() has to be tried
 * before listen(), because listen() takes a name it cannot open for a leftover and removes it.
 */
#include "shell/logic/SingleInstance.h"

#include "platform/Log.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtEndian>

#include <unistd.h>

namespace {

// Four length bytes, most significant first, then the text. The length counts UTF-8 bytes, not
// characters: "abc" becomes 00 00 00 03 61 62 63, and an empty message is four zero bytes.
QByteArray frame(const QString& message) {
    const QByteArray text = message.toUtf8();
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian<quint32>(static_cast<quint32>(text.size()), out.data());
    return out + text;
}

} // namespace

SingleInstance::SingleInstance(const QString& home, QObject* parent) : QObject(parent), name_(serverName(home)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName(const QString& home) {
    const QFileInfo info(home);
    // canonicalFilePath() is empty for a path that does not exist, so a missing home is only
    // cleaned up as text.
    const QString canonical = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    // The user id keeps two users with the same home path apart, which matters when the folder
    // falls back to the common temporary one.
    const QByteArray key = QByteArray::number(static_cast<qulonglong>(::getuid())) + '\n' + canonical.toUtf8();
    // Local socket paths have a short length limit, so the home goes in as 32 hex digits; with the
    // prefix the file name is 40 characters whatever the home's length.
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32));
    // A folder of the user's own, so no one else can take the name first.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("quivern-") + hash);
}

bool SingleInstance::sendToRunning(const QString& home, const QStringList& messages, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(serverName(home));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    for (const QString& message : messages.mid(0, kMaxMessages)) {
        // The limit is on encoded bytes, as on the receiving side, where one oversized frame would
        // abort the whole connection.
        if (message.toUtf8().size() > kMaxMessageBytes) {
            QV_WARN(QStringLiteral("An argument too long to hand over was left out"));
            continue;
        }
        socket.write(frame(message));
    }
    socket.write(frame(QString())); // an empty message ends the hand-over
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The running instance answers once it has read everything.
    const bool answered = socket.waitForReadyRead(timeoutMs) && socket.read(1) == "1";
    socket.disconnectFromServer();
    return answered;
}

bool SingleInstance::listen() {
    server_ = new QLocalServer(this);
    // Has to be set before listen(), which creates the socket with these access rights.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name_)) {
        // Nobody answered before we got here, so what is left is a stale socket.
        QLocalServer::removeServer(name_);
        if (!server_->listen(name_)) {
            QV_WARN(QStringLiteral("The instance socket could not be opened: %1").arg(server_->errorString()));
            return false;
        }
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::takeConnection);
    return true;
}

void SingleInstance::takeConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Shared with the lambda, so messages gathered in one readyRead are still there at the
        // next.
        auto received = std::make_shared<QStringList>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, received] {
            while (socket->bytesAvailable() >= 4) {
                char header[4];
                // The header is only peeked at: if the body has not fully arrived, it stays in the
                // buffer and the next readyRead starts again from the same frame.
                if (socket->peek(header, 4) != 4)
                    return;
                const quint32 length = qFromBigEndian<quint32>(header);
                if (length > static_cast<quint32>(kMaxMessageBytes) || received->size() >= kMaxMessages) {
                    QV_WARN(QStringLiteral("An instance message over the limits was dropped"));
                    socket->abort();
                    return;
                }
                if (socket->bytesAvailable() < 4 + static_cast<qint64>(length))
                    return;
                (void)socket->read(4);
                const QString message = QString::fromUtf8(socket->read(length));
                if (message.isEmpty()) {
                    socket->write("1");
                    socket->flush();
                    for (const QString& item : *received)
                        emit messageReceived(item);
                    received->clear();
                    return;
                }
                received->append(message);
            }
        });
    }
}
