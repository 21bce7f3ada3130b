/*
 * Turns HTTP requests into BackendRequest values and sends BackendReply values back. The library
 * calls accessHandler several times per request: the first call reads the line and headers in
 * startRequest, later calls bring pieces of the body, and the last one, without data, runs the
 * handler. What is gathered in between lives in one Pending, reached through the connection's
 * state pointer and freed in requestCompleted. A refusal queued by startRequest marks the Pending
 * as answered, so the handler does not run for it. The handler, the admission test and the limits
 * sit in one Context that must outlive the daemon.
 */
#include "backend/BackendHttpServer.h"

#include "backend/BackendRequest.h"

#include <QDir>
#include <QTemporaryFile>

#include <microhttpd.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <exception>

struct BackendHttpServer::Context {
    Handler handler;
    Admit admit;
    Limits limits;
};

namespace {

// What one request gathered between the library's calls of the access handler.
struct Pending {
    BackendRequest request;
    qint64 limit = 0;
    qint64 received = 0;
    std::unique_ptr<QTemporaryFile> spool; // set for uploads
    bool answered = false;                 // a refusal was queued before the body was read
};

// The header table keeps one value per name, so repeated Content-Length lines would go unnoticed
// there; they are counted here for startRequest.
struct HeaderScan {
    QHash<QByteArray, QByteArray>* headers;
    int contentLengths = 0;
};

MHD_Result collectHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
    auto* scan = static_cast<HeaderScan*>(cls);
    const QByteArray name = QByteArray(key).toLower();
    if (name == "content-length")
        ++scan->contentLengths;
    if (!scan->headers->contains(name))
        scan->headers->insert(name, QByteArray(value ? value : ""));
    return MHD_YES;
}

// A repeated name keeps its first value: "?mail=x&mail=y" gives x. A name without "=" comes with a
// null value and is stored as an empty text.
MHD_Result collectArgument(void* cls, MHD_ValueKind, const char* key, const char* value) {
    auto* query = static_cast<QHash<QString, QString>*>(cls);
    const QString name = QString::fromUtf8(key);
    if (!query->contains(name))
        query->insert(name, QString::fromUtf8(value ? value : ""));
    return MHD_YES;
}

// A file that cannot be opened, or is no regular file, turns into a 500 through a second call;
// that reply has no filePath, so the recursion ends there. A body in memory is copied by the
// library, because the reply is gone before the sending is done.
MHD_Result queue(MHD_Connection* connection, const BackendReply& reply) {
    MHD_Response* response = nullptr;
    if (!reply.filePath.isEmpty()) {
        // The library owns the descriptor from here and sends the file from disk, a piece at a time.
        const int fd = ::open(QFile::encodeName(reply.filePath).constData(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
            response = MHD_create_response_from_fd64(uint64_t(info.st_size), fd);
        if (!response) {
            if (fd >= 0)
                ::close(fd);
            BackendReply failed;
            failed.status = 500;
            failed.body = R"({"error":"The file could not be read."})";
            return queue(connection, failed);
        }
    } else {
        response = MHD_create_response_from_buffer(size_t(reply.body.size()), const_cast<char*>(reply.body.constData()),
                                                   MHD_RESPMEM_MUST_COPY);
    }
    if (!response)
        return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.constData());
    for (const auto& [name, value] : reply.headers)
        MHD_add_response_header(response, name.constData(), value.constData());
    const MHD_Result result = MHD_queue_response(connection, unsigned(reply.status), response);
    // Gives up this function's own reference; a queued response stays alive in the library until
    // it has been sent.
    MHD_destroy_response(response);
    return result;
}

// The text goes into the JSON as it is, so it must hold no quote, backslash or control character.
MHD_Result refuse(MHD_Connection* connection, int status, const char* text) {
    BackendReply reply;
    reply.status = status;
    reply.body = QByteArray(R"({"error":")") + text + "\"}";
    return queue(connection, reply);
}

// Digits only: a sign, blanks or an empty value are not a length.
bool parseLength(const QByteArray& text, qint64* length) {
    // Eighteen digits at most: 999999999999999999 still fits a qint64, whose maximum has nineteen,
    // so the conversion below cannot overflow.
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    *length = text.toLongLong();
    return true;
}

// Runs once per request, before its body. Each refusal sets `answered` before it is queued, so
// that later calls for the same request drop the body instead of reaching the handler.
MHD_Result startRequest(BackendHttpServer::Context* context, MHD_Connection* connection, const char* url,
                        const char* method, Pending* pending) {
    BackendRequest& in = pending->request;
    in.method = QByteArray(method);
    in.path = QString::fromUtf8(url);
    HeaderScan scan{&in.headers};
    MHD_get_connection_values(connection, MHD_HEADER_KIND, collectHeader, &scan);
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, collectArgument, &in.query);
    if (const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS))
        in.peer = QHostAddress(info->client_addr).toString();

    // Asked before the length checks because the cap depends on whether this is an upload; a
    // refusal it holds is sent only after them. A request with an ambiguous length thus gets 400
    // even when admission would have answered 401.
    const BackendHttpServer::Admission admission = context->admit(in);
    const bool upload = admission.upload;
    pending->limit = upload ? context->limits.maxUploadBytes : context->limits.maxBodyBytes;
    // Two lengths, or a length beside a chunked body, can be read two ways: such a request is refused.
    if (scan.contentLengths > 1 || (scan.contentLengths == 1 && in.headers.contains("transfer-encoding"))) {
        pending->answered = true;
        return refuse(connection, MHD_HTTP_BAD_REQUEST, "The request's length is ambiguous.");
    }
    if (scan.contentLengths == 1) {
        qint64 length = 0;
        if (!parseLength(in.headers.value("content-length"), &length)) {
            pending->answered = true;
            return refuse(connection, MHD_HTTP_BAD_REQUEST, "The request's length is not valid.");
        }
        // Refused from the declared length: not a byte of the body is read (the connection closes after).
        if (length > pending->limit) {
            pending->answered = true;
            return refuse(connection, 413, "The request is larger than the server accepts.");
        }
    }
    if (admission.refusal) {
        pending->answered = true;
        return queue(connection, *admission.refusal);
    }
    if (upload) {
        // The file is removed together with its Pending unless accessHandler finds that the
        // handler moved it.
        pending->spool = std::make_unique<QTemporaryFile>(QDir(context->limits.spoolDir).filePath("upload-XXXXXX"));
        if (!pending->spool->open()) {
            pending->answered = true;
            return refuse(connection, MHD_HTTP_INTERNAL_SERVER_ERROR, "The upload could not be stored.");
        }
        // The name exists only after open(), which replaces the X's of the pattern.
        in.bodyFile = pending->spool->fileName();
    }
    return MHD_YES;
}

MHD_Result accessHandler(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                         const char* uploadData, size_t* uploadSize, void** connectionState) {
    auto* context = static_cast<BackendHttpServer::Context*>(cls);
    auto* pending = static_cast<Pending*>(*connectionState);
    try {
        if (!pending) {
            pending = new Pending;
            *connectionState = pending;
            return startRequest(context, connection, url, method, pending);
        }
        // Setting the size to 0 tells the library that the piece was consumed; the reply is
        // already queued.
        if (pending->answered) {
            *uploadSize = 0;
            return MHD_YES;
        }
        if (*uploadSize > 0) {
            // Counted before the piece is stored, so neither the memory nor the spool grows past
            // the cap. MHD_NO closes the connection without a reply.
            pending->received += qint64(*uploadSize);
            // A chunked body has no declared length: it is cut off where it passes the cap.
            if (pending->received > pending->limit)
                return MHD_NO;
            if (pending->spool) {
                if (pending->spool->write(uploadData, qint64(*uploadSize)) != qint64(*uploadSize))
                    return MHD_NO;
            } else {
                pending->request.body.append(uploadData, qsizetype(*uploadSize));
            }
            *uploadSize = 0;
            return MHD_YES;
        }
        // The handler reads the upload by its name, not through this object, so buffered bytes
        // must be in the file first.
        if (pending->spool && !pending->spool->flush())
            return refuse(connection, MHD_HTTP_INTERNAL_SERVER_ERROR, "The upload could not be stored.");
        const BackendReply reply = context->handler(pending->request);
        // The handler moved an upload it kept: the spool's clean-up must not touch that name again.
        if (pending->spool && !QFile::exists(pending->request.bodyFile))
            pending->spool->setAutoRemove(false);
        return queue(connection, reply);
    } catch (const std::exception&) {
        // The caller is a C library: an exception must not leave this function.
        return refuse(connection, MHD_HTTP_INTERNAL_SERVER_ERROR, "The server failed to answer.");
    }
}

// Called when a request ends, whether it was answered or broken off. The pointer is reset so that
// the next request on a kept connection starts without a Pending; deleting null is harmless.
void requestCompleted(void*, MHD_Connection*, void** connectionState, MHD_RequestTerminationCode) {
    // Removes a spooled upload the handler did not take.
    delete static_cast<Pending*>(*connectionState);
    *connectionState = nullptr;
}

} // namespace

BackendHttpServer::BackendHttpServer(Handler handler, Admit admit, Limits limits)
    : context_(std::make_unique<Context>(Context{std::move(handler), std::move(admit), std::move(limits)})) {}

// Stops the library's threads while context_ still exists, since they use it until then; members
// are destroyed only after this body.
BackendHttpServer::~BackendHttpServer() {
    if (daemon_)
        MHD_stop_daemon(daemon_);
}

// Call it once per object, as daemon_ holds a single daemon. With port 0 the system picks a free
// port, which is read back at the end.
quint16 BackendHttpServer::listen(const QHostAddress& address, quint16 port, QString* error) {
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    const sockaddr* where = nullptr;
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        // toIPv4Address answers in host byte order, hence htonl; the IPv6 bytes below are already
        // in network order and are copied as they are.
        v4.sin_addr.s_addr = htonl(address.toIPv4Address());
        where = reinterpret_cast<const sockaddr*>(&v4);
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        std::memcpy(&v6.sin6_addr, &bytes, sizeof bytes);
        where = reinterpret_cast<const sockaddr*>(&v6);
        flags |= MHD_USE_IPv6;
    } else {
        *error = QStringLiteral("not an IPv4 or IPv6 address");
        return 0;
    }
    const Limits& limits = context_->limits;
    // The options are a C variable argument list: each value must have exactly the type its option
    // expects, and MHD_OPTION_END must close the list. A changed field type in Limits needs a look
    // here.
    daemon_ = MHD_start_daemon(
        flags, port, nullptr, nullptr, &accessHandler, context_.get(), MHD_OPTION_SOCK_ADDR, where,
        MHD_OPTION_CONNECTION_TIMEOUT, limits.timeoutSeconds, MHD_OPTION_CONNECTION_LIMIT, limits.maxConnections,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, limits.maxConnectionsPerAddress, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        limits.connectionMemory, MHD_OPTION_THREAD_POOL_SIZE, limits.threads, MHD_OPTION_STRICT_FOR_CLIENT, 1,
        MHD_OPTION_NOTIFY_COMPLETED, &requestCompleted, nullptr, MHD_OPTION_END);
    if (!daemon_) {
        *error = QStringLiteral("cannot listen on %1 port %2").arg(address.toString()).arg(port);
        return 0;
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    return info ? info->port : port;
}
