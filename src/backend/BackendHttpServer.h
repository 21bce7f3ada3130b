#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include "backend/BackendRequest.h"

#include <functional>
#include <memory>
#include <optional>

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
        qint64 maxUploadBytes = 10485760;      // bodies spooled to a file (requests admitted as uploads)
        QString spoolDir;                      // where uploads are written while they arrive
        unsigned timeoutSeconds = 30;
        unsigned maxConnections = 512;
        unsigned maxConnectionsPerAddress = 32; // 0: no cap (behind a reverse proxy every client shares one)
        unsigned threads = 4;
        size_t connectionMemory = 32 * 1024; // request line and headers must fit here
    };
    using Handler = std::function<BackendReply(const BackendRequest&)>;
    // Decided from a request's line and headers, before any of its body is read: whether the body is an upload
    // (spooled to a file), or a refusal to answer at once.
    struct Admission {
        bool upload = false;
        std::optional<BackendReply> refusal;
    };
    using Admit = std::function<Admission(const BackendRequest& head)>;

    BackendHttpServer(Handler handler, Admit admit, Limits limits);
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
