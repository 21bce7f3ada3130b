#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <functional>
#include <memory>

struct BackendRequest;
struct BackendReply;
struct MHD_Daemon;

// The HTTP side of the backend. Every call into the HTTP library (libmicrohttpd) is made in BackendHttpServer.cpp
// and nowhere else; the rest of the backend sees BackendRequest and BackendReply only.
//
// The library is built for clients that cannot be trusted: requests are parsed strictly (two lengths, a negative
// length or a garbage request line get 400), a request's headers and address fit in a small per-connection memory
// pool, a connection that sends or takes nothing for `timeoutSeconds` is closed, and the number of connections in
// all and per address is capped. A body larger than its cap is refused from its declared length before any of it is
// read; an upload is written to a file as it arrives; a file reply is sent from disk.
class BackendHttpServer {
public:
    struct Limits {
        qint64 maxBodyBytes = 4 * 1024 * 1024; // bodies held in memory (records, function calls)
        qint64 maxUploadBytes = 10485760;      // bodies spooled to a file (routes named by `isUpload`)
        QString spoolDir;                      // where uploads are written while they arrive
        unsigned timeoutSeconds = 30;
        unsigned maxConnections = 512;
        unsigned maxConnectionsPerAddress = 32; // 0: no cap (behind a reverse proxy every client shares one)
        unsigned threads = 4;
        size_t connectionMemory = 32 * 1024; // request line and headers must fit here
    };
    using Handler = std::function<BackendReply(const BackendRequest&)>;
    using IsUpload = std::function<bool(const QByteArray& method, const QString& path)>;

    BackendHttpServer(Handler handler, IsUpload isUpload, Limits limits);
    ~BackendHttpServer();
    BackendHttpServer(const BackendHttpServer&) = delete;
    BackendHttpServer& operator=(const BackendHttpServer&) = delete;

    // Answers the bound port, or 0 with `error` set when the address could not be bound.
    [[nodiscard]] quint16 listen(const QHostAddress& address, quint16 port, QString* error);

    // Called by the library's threads; public only for its C callbacks.
    struct Context;

private:
    std::unique_ptr<Context> context_;
    MHD_Daemon* daemon_ = nullptr;
};
