/*
 * Turns the command line into service options and connection limits, opens the sharing service,
 * puts an HTTP server in front of it and runs the event loop until a stop signal arrives.
 * Requests, the check of request heads and the minute timer all reach the one service object under
 * the same mutex. Start order matters: options are read first, the service opens next, the server
 * then listens, and the bound port is printed last. A value refused here exits with 2, a failure
 * to open or to listen with 1. On a normal stop the server goes before the limits are saved.
 */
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
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

#include <unistd.h>

namespace {

// HOST:PORT, where HOST is an IPv4 address, "localhost" or an IPv6 address in brackets ("[::1]:8080").
std::optional<std::pair<QHostAddress, quint16>> parseListen(const QString& where) {
    const qsizetype colon = where.lastIndexOf(QLatin1Char(':'));
    // Splitting at the last colon turns "[::1]:8080" into the host "[::1]" and the port "8080".
    // The test refuses both a text without a colon (-1) and an empty host such as ":8080" (0).
    if (colon <= 0)
        return std::nullopt;
    bool portOk = false;
    const uint port = where.mid(colon + 1).toUInt(&portOk);
    // The range is checked before the cast to quint16 below: 65536 would otherwise wrap to 0,
    // which asks for any free port.
    if (!portOk || port > 65535)
        return std::nullopt;
    QString host = where.left(colon);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    else if (host.contains(QLatin1Char(':')))
        return std::nullopt; // an IPv6 address must be in brackets, or its port cannot be told apart
    // QHostAddress parses literal addresses only and looks up no names, so any other host name
    // ends up null and is refused. "localhost" is mapped by hand to the IPv4 loopback address.
    const QHostAddress address =
        host == QLatin1String("localhost") ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(host);
    if (address.isNull())
        return std::nullopt;
    return std::pair{address, quint16(port)};
}

// A limit given as a whole number of at least `least`; anything else is refused, so a typo never switches a limit
// off (a limiter reads 0 or less as "no limit").
struct CountOption {
    // Written without the leading dashes; it serves as the option's name, as the key for reading
    // it back and in the error message.
    const char* name;
    const char* help;
    int least;
    // Called only with a value that passed the checks in read(). The setters in main hold
    // references to its local variables, so they must not outlive them.
    std::function<void(int)> set;

    [[nodiscard]] QCommandLineOption option() const {
        return QCommandLineOption(QString::fromLatin1(name), QString::fromLatin1(help), QStringLiteral("n"));
    }
    // An option that was not given counts as success and leaves the default of its target
    // untouched. False means the message has already been printed and the caller should stop.
    [[nodiscard]] bool read(const QCommandLineParser& parser) const {
        const QString key = QString::fromLatin1(name);
        if (!parser.isSet(key))
            return true;
        const QString text = parser.value(key);
        bool ok = false;
        // Parsed as 64 bits so that a large number is refused rather than cut down: 4294967297 is
        // above the int maximum here, while a plain cast to int would make it 1.
        const qint64 value = text.trimmed().toLongLong(&ok);
        if (!ok || value < least || value > std::numeric_limits<int>::max()) {
            std::fprintf(stderr, "quivern-backend: --%s wants a whole number of at least %d, not \"%s\"\n", name, least,
                         qPrintable(text));
            return false;
        }
        set(int(value));
        return true;
    }
};

// Lets the process hold as many connections as the hard limit on open files allows.
void raiseOpenFileLimit() {
    rlimit limit{};
    // Only the soft limit moves, which needs no privilege. A failure is ignored and the process
    // goes on with the limit it had.
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// SIGTERM and SIGINT end the event loop through a socket pair, so the server stops and saves in order.
int signalPipe[2] = {-1, -1};

// A signal can interrupt any code, even one holding a lock, so the handler restricts itself to
// write(), which is allowed there. The real work happens later in the event loop, when the
// notifier sees the byte.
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
    const QCommandLineOption trustedProxy(QStringLiteral("trusted-proxy"),
                                          QStringLiteral("Address of the reverse proxy whose X-Forwarded-For names "
                                                         "the client."),
                                          QStringLiteral("address"));
    const QCommandLineOption clockOffset(QStringLiteral("clock-offset"),
                                         QStringLiteral("Seconds added to the clock (testing expiry)."),
                                         QStringLiteral("seconds"));
    parser.addOptions({listen, data, templates, appId, clientKey, mailFrom, trustedProxy, clockOffset});

    // The limits: whole numbers, each with its floor (0 only where it means "no cap").
    BackendOptions options;
    BackendHttpServer::Limits limits;
    // The setters write straight into `options` and `limits`, so both have to be declared before
    // this table. One entry may fill several fields: lookups-per-hour sets the cap per address and
    // the cap per share to the same number.
    const CountOption counts[] = {
        {"downloads-per-hour", "Downloads allowed per receiver of a share and hour.", 1,
         [&](int n) { options.downloadsPerHour = n; }},
        {"mails-per-hour", "Mails allowed per client address and hour.", 1, [&](int n) { options.mailsPerHour = n; }},
        {"mails-per-receiver-per-day", "Mails allowed per receiver address and day.", 1,
         [&](int n) { options.mailsPerReceiverPerDay = n; }},
        {"mails-total-per-hour", "Mails the server writes in all per hour.", 1,
         [&](int n) { options.mailsTotalPerHour = n; }},
        {"lookups-per-hour", "Share reads and checks allowed per client address, and per share, and hour.", 1,
         [&](int n) { options.lookupsPerHour = options.lookupsPerSharePerHour = n; }},
        {"timeout", "Seconds after which a silent connection is closed.", 1,
         [&](int n) { limits.timeoutSeconds = unsigned(n); }},
        {"max-connections", "Connections held open at once.", 1, [&](int n) { limits.maxConnections = unsigned(n); }},
        {"max-connections-per-address",
         "Connections held open at once per client address (0: no cap, for a server behind a reverse proxy).", 0,
         [&](int n) { limits.maxConnectionsPerAddress = unsigned(n); }},
    };
    for (const CountOption& count : counts)
        parser.addOption(count.option());
    // process() ends the program itself for --help and for unknown options. The values can be read
    // only after it, and every option has to be added before it.
    parser.process(app);
    for (const CountOption& count : counts)
        if (!count.read(parser))
            return 2;

    options.dataDir = parser.value(data);
    // Covers a missing option as well as one given with an empty value. It comes before the
    // template folder, whose default is built from this path.
    if (options.dataDir.isEmpty()) {
        std::fprintf(stderr, "quivern-backend: --data DIR is required\n");
        return 2;
    }
    options.templateDir =
        parser.isSet(templates) ? parser.value(templates) : QDir(options.dataDir).filePath(QStringLiteral("templates"));
    options.applicationId = parser.value(appId);
    options.clientKey = parser.value(clientKey);
    // Assigned only when given, so that the default held by BackendOptions survives; an unset
    // option would read as an empty string.
    if (parser.isSet(mailFrom))
        options.mailFrom = parser.value(mailFrom);
    // Starts as true so that leaving the option out passes the check below.
    bool offsetOk = true;
    if (parser.isSet(clockOffset))
        options.clockOffsetSeconds = parser.value(clockOffset).toLongLong(&offsetOk);
    if (!offsetOk) {
        std::fprintf(stderr, "quivern-backend: --clock-offset wants a whole number of seconds\n");
        return 2;
    }

    if (parser.isSet(trustedProxy)) {
        options.trustedProxy = parser.value(trustedProxy);
        // The address is parsed only to check it; the option keeps the text as typed. A host name
        // is refused.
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
    // Filled in after the service has opened, so that the server takes its upload cap from the
    // same options and its spool folder from the running service.
    limits.maxUploadBytes = options.maxUploadBytes;
    limits.spoolDir = service.spoolDir();
    // Held by pointer so that it can be destroyed at a chosen point below. Its callbacks refer to
    // the service and the mutex, both declared earlier, so an early return also destroys the
    // server first.
    auto server = std::make_unique<BackendHttpServer>(
        [&](const BackendRequest& request) {
            const std::lock_guard lock(serviceLock);
            return service.handle(request);
        },
        [&](const BackendRequest& head) {
            const std::lock_guard lock(serviceLock);
            return service.admit(head);
        },
        limits);
    // Returns the port really bound, which matters when port 0 was asked for; 0 as an answer means
    // failure.
    const quint16 bound = server->listen(where->first, where->second, &error);
    if (bound == 0) {
        std::fprintf(stderr, "quivern-backend: %s\n", qPrintable(error));
        return 1;
    }
    QTimer purge;
    // Runs in the main thread's event loop, hence the lock against the HTTP threads. The limits
    // are saved here as well as at the end, so they do not depend on an orderly stop alone.
    QObject::connect(&purge, &QTimer::timeout, [&] {
        const std::lock_guard lock(serviceLock);
        service.purge();
        service.saveLimits();
    });
    purge.start(std::chrono::minutes(1));

    // The handlers are installed only once the pair exists, so they never write to the initial -1.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        std::signal(SIGTERM, onStopSignal);
        std::signal(SIGINT, onStopSignal);
    }
    std::printf("%u\n", unsigned(bound));
    // Standard output is buffered when it goes to a pipe, so without the flush a parent process
    // waiting for the port would not see it. By now the stop handlers have been set up, too.
    std::fflush(stdout);
    const int code = app.exec();
    server.reset(); // no request runs past this line
    // Needs no lock: the server is gone, and the timer cannot fire once the event loop has ended.
    service.saveLimits();
    return code;
}
