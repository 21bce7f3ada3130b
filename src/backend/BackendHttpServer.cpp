#include "backend/BackendHttpServer.h"

#include "backend/BackendRequest.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpSocket>

// Every request goes to one handler; the routing is the backend's own, so no router template of the module is used.
class BackendHttpServer::Server : public QAbstractHttpServer {
public:
    explicit Server(Handler handler) : handler_(std::move(handler)) {}

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        BackendRequest in;
        switch (request.method()) {
        case QHttpServerRequest::Method::Get:
            in.method = "GET";
            break;
        case QHttpServerRequest::Method::Post:
            in.method = "POST";
            break;
        default:
            in.method = "OTHER";
            break;
        }
        in.path = request.url().path();
        in.query = request.query();
        in.body = request.body();
        for (const auto& [name, value] : request.headers())
            in.headers.insert(name.toLower(), value);
        in.peer = request.remoteAddress().toString();
        const BackendReply reply = handler_(in);
        makeResponder(request, socket)
            .write(reply.body, reply.contentType, QHttpServerResponder::StatusCode(reply.status));
        return true;
    }

    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override {
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
    }

private:
    Handler handler_;
};

BackendHttpServer::BackendHttpServer(Handler handler, QObject* parent)
    : QObject(parent), server_(std::make_unique<Server>(std::move(handler))) {}

BackendHttpServer::~BackendHttpServer() = default;

quint16 BackendHttpServer::listen(const QHostAddress& address, quint16 port) {
    return server_->listen(address, port);
}
