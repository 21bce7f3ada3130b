/*
 * Serves one request per connection on a loopback port: bytes are gathered until the blank line
 * that ends the header, the target is recorded, and the page function's answer goes out after its
 * delay before the socket disconnects. The gathered bytes and the answered mark are properties of
 * the socket, so they go away with it.
 */
#include "CannedHttpServer.h"

#include <QTcpSocket>
#include <QTimer>

CannedHttpServer::CannedHttpServer(Pages pages) : pages_(std::move(pages)) {
    // Port 0 lets the system pick a free one, which address() reads back.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection())
            serve(socket);
    });
}

QUrl CannedHttpServer::address() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()));
}

QStringList CannedHttpServer::targets() const {
    QMutexLocker lock(&mutex_);
    return targets_;
}

void CannedHttpServer::serve(QTcpSocket* socket) {
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        if (socket->property("answered").toBool())
            return;
        QByteArray request = socket->property("request").toByteArray() + socket->readAll();
        socket->setProperty("request", request);
        if (!request.contains("\r\n\r\n"))
            return;
        socket->setProperty("answered", true);
        const QString target = QString::fromLatin1(request.left(request.indexOf("\r\n")).split(' ').value(1));
        {
            QMutexLocker lock(&mutex_);
            targets_ << target;
        }
        const Page page = pages_(target);
        QByteArray answer =
            "HTTP/1.1 " + QByteArray::number(page.status) + " Canned\r\nContent-Type: " + page.contentType +
            "\r\nContent-Length: " + QByteArray::number(page.body.size()) + "\r\nConnection: close\r\n\r\n" + page.body;
        // With the socket as context, an answer still waiting is dropped if the socket is deleted
        // first.
        QTimer::singleShot(page.delayMs, socket, [socket, answer] {
            socket->write(answer);
            socket->disconnectFromHost();
        });
    });
}
