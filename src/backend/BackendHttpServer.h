#pragma once

#include <QHostAddress>
#include <QObject>

#include <functional>
#include <memory>

struct BackendRequest;
struct BackendReply;

// The HTTP side of the backend. Every call into QtHttpServer (a preview module in Qt 6.4, whose interface still
// moves) is made in BackendHttpServer.cpp and nowhere else; the rest of the backend sees BackendRequest and
// BackendReply only.
class BackendHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<BackendReply(const BackendRequest&)>;

    explicit BackendHttpServer(Handler handler, QObject* parent = nullptr);
    ~BackendHttpServer() override;

    // Answers the bound port, or 0 when the address could not be bound.
    [[nodiscard]] quint16 listen(const QHostAddress& address, quint16 port);

private:
    class Server;
    std::unique_ptr<Server> server_;
};
