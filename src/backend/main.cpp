#include "backend/BackendHttpServer.h"
#include "backend/BackendRequest.h"
#include "backend/SharingBackendService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#include <unistd.h>

namespace {

// HOST:PORT, where HOST is an IPv4 address, "localhost" or an IPv6 address in brackets ("[::1]:8080").
std::optional<std::pair<QHostAddress, quint16>> parseListen(const QString& where) {
    const qsizetype colon = where.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    bool portOk = false;
    const uint port = where.mid(colon + 1).toUInt(&portOk);
    if (!portOk || port > 65535)
        return std::nullopt;
    QString host = where.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    else if (host.contains(QLatin1Char(':')))
        return std::nullopt; // an IPv6 address must be in brackets, or its port cannot be told apart
    const QHostAddress address =
        host == QLatin1String("localhost") ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(host);
    if (address.isNull())
        return std::nullopt;
    return std::pair{address, quint16(port)};
}

// A whole number of at least `least`; anything else is refused, so a typo never switches a limit off.
bool readCount(const QCommandLineParser& parser, const QCommandLineOption& option, qint64 least, auto* target) {
    if (!parser.isSet(option))
        return true;
    const QString text = parser.value(option);
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok || value < least || value > std::numeric_limits<int>::max()) {
        std::fprintf(stderr, "quivern-backend: --%s wants a whole number of at least %lld, not \"%s\"\n",
                     qPrintable(option.names().first()), static_cast<long long>(least), qPrintable(text));
        return false;
    }
    *target = static_cast<std::remove_pointer_t<decltype(target)>>(value);
    return true;
}

// Lets the process hold as many connections as the hard limit on open files allows.
void raiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// SIGTERM and SIGINT end the event loop through a socket pair, so the server stops and saves in order.
int signalPipe[2] = {-1, -1};

void onStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

// quivern-backend --listen HOST:PORT --data DIR [options]: serves shares until stopped; prints the bound port.
int main(int argc, char** argv) {
    // Everything the server writes (records, packages, mails) is readable by its own user only.
    ::umask(0077);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quivern-backend"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The item-sharing backend of quiVern. It speaks plain HTTP and "
                                                    "is meant to run behind a reverse proxy that adds TLS."));
    parser.addHelpOption();
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("Address and port: 127.0.0.1:8080, localhost:8080 or [::1]:8080 "
                                                   "(port 0: any free one, printed at start)."),
                                    QStringLiteral("host:port"), QStringLiteral("127.0.0.1:0"));
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Folder of the records, files and outbox."),
                                  QStringLiteral("dir"));
    const QCommandLineOption templates(QStringLiteral("templates"),
                                       QStringLiteral("Folder of the mail templates (default: DATA/templates)."),
                                       QStringLiteral("dir"));
    const QCommandLineOption appId(QStringLiteral("app-id"), QStringLiteral("Application id requests must carry."),
                                   QStringLiteral("id"));
    const QCommandLineOption clientKey(QStringLiteral("client-key"), QStringLiteral("Client key requests must carry."),
                                       QStringLiteral("key"));
    const QCommandLineOption mailFrom(QStringLiteral("mail-from"), QStringLiteral("Sender address of the mails."),
                                      QStringLiteral("address"));
    const QCommandLineOption downloads(QStringLiteral("downloads-per-hour"),
                                       QStringLiteral("Downloads allowed per receiver of a share and hour."),
                                       QStringLiteral("n"));
    const QCommandLineOption mails(QStringLiteral("mails-per-hour"),
                                   QStringLiteral("Mails allowed per client address and hour."), QStringLiteral("n"));
    const QCommandLineOption receiverMails(QStringLiteral("mails-per-receiver-per-day"),
                                           QStringLiteral("Mails allowed per receiver address and day."),
                                           QStringLiteral("n"));
    const QCommandLineOption totalMails(QStringLiteral("mails-total-per-hour"),
                                        QStringLiteral("Mails the server writes in all per hour."),
                                        QStringLiteral("n"));
    const QCommandLineOption lookups(QStringLiteral("lookups-per-hour"),
                                     QStringLiteral("Share reads and checks allowed per client address, and per share, "
                                                    "and hour."),
                                     QStringLiteral("n"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("Seconds after which a silent connection is closed."),
                                     QStringLiteral("seconds"));
    const QCommandLineOption connections(QStringLiteral("max-connections"),
                                         QStringLiteral("Connections held open at once."), QStringLiteral("n"));
    const QCommandLineOption perAddress(QStringLiteral("max-connections-per-address"),
                                        QStringLiteral("Connections held open at once per client address "
                                                       "(0: no cap, for a server behind a reverse proxy)."),
                                        QStringLiteral("n"));
    const QCommandLineOption trustedProxy(QStringLiteral("trusted-proxy"),
                                          QStringLiteral("Address of the reverse proxy whose X-Forwarded-For names "
                                                         "the client."),
                                          QStringLiteral("address"));
    const QCommandLineOption clockOffset(QStringLiteral("clock-offset"),
                                         QStringLiteral("Seconds added to the clock (testing expiry)."),
                                         QStringLiteral("seconds"));
    parser.addOptions({listen, data, templates, appId, clientKey, mailFrom, downloads, mails, receiverMails, totalMails,
                       lookups, timeout, connections, perAddress, trustedProxy, clockOffset});
    parser.process(app);

    BackendOptions options;
    options.dataDir = parser.value(data);
    if (options.dataDir.isEmpty()) {
        std::fprintf(stderr, "quivern-backend: --data DIR is required\n");
        return 2;
    }
    options.templateDir =
        parser.isSet(templates) ? parser.value(templates) : QDir(options.dataDir).filePath(QStringLiteral("templates"));
    options.applicationId = parser.value(appId);
    options.clientKey = parser.value(clientKey);
    if (parser.isSet(mailFrom))
        options.mailFrom = parser.value(mailFrom);
    BackendHttpServer::Limits limits;
    if (!readCount(parser, downloads, 1, &options.downloadsPerHour) ||
        !readCount(parser, mails, 1, &options.mailsPerHour) ||
        !readCount(parser, receiverMails, 1, &options.mailsPerReceiverPerDay) ||
        !readCount(parser, totalMails, 1, &options.mailsTotalPerHour) ||
        !readCount(parser, lookups, 1, &options.lookupsPerHour) ||
        !readCount(parser, lookups, 1, &options.lookupsPerSharePerHour) ||
        !readCount(parser, timeout, 1, &limits.timeoutSeconds) ||
        !readCount(parser, connections, 1, &limits.maxConnections) ||
        !readCount(parser, perAddress, 0, &limits.maxConnectionsPerAddress))
        return 2;
    bool offsetOk = true;
    if (parser.isSet(clockOffset))
        options.clockOffsetSeconds = parser.value(clockOffset).toLongLong(&offsetOk);
    if (!offsetOk) {
        std::fprintf(stderr, "quivern-backend: --clock-offset wants a whole number of seconds\n");
        return 2;
    }

    if (parser.isSet(trustedProxy)) {
        options.trustedProxy = parser.value(trustedProxy);
        if (QHostAddress(options.trustedProxy).isNull()) {
            std::fprintf(stderr, "quivern-backend: --trusted-proxy wants an IP address\n");
            return 2;
        }
    }

    const auto where = parseListen(parser.value(listen));
    if (!where) {
        std::fprintf(stderr, "quivern-backend: --listen wants HOST:PORT (for IPv6: [ADDRESS]:PORT)\n");
        return 2;
    }

    SharingBackendService service(options);
    QString error;
    if (!service.open(&error)) {
        std::fprintf(stderr, "quivern-backend: %s\n", qPrintable(error));
        return 1;
    }
    raiseOpenFileLimit();
    // The service is one SQLite connection and its limiters: one caller at a time, the HTTP threads and the purge.
    std::mutex serviceLock;
    limits.maxUploadBytes = options.maxUploadBytes;
    limits.spoolDir = service.spoolDir();
    auto server = std::make_unique<BackendHttpServer>(
        [&](const BackendRequest& request) {
            const std::lock_guard lock(serviceLock);
            return service.handle(request);
        },
        &SharingBackendService::isUpload, limits);
    const quint16 bound = server->listen(where->first, where->second, &error);
    if (bound == 0) {
        std::fprintf(stderr, "quivern-backend: %s\n", qPrintable(error));
        return 1;
    }
    QTimer purge;
    QObject::connect(&purge, &QTimer::timeout, [&] {
        const std::lock_guard lock(serviceLock);
        service.purge();
        service.saveLimits();
    });
    purge.start(std::chrono::minutes(1));

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        std::signal(SIGTERM, onStopSignal);
        std::signal(SIGINT, onStopSignal);
    }
    std::printf("%u\n", unsigned(bound));
    std::fflush(stdout);
    const int code = app.exec();
    server.reset(); // no request runs past this line
    service.saveLimits();
    return code;
}
