#include "sharing/BackendClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// The sharing server under load, over real sockets of 127.0.0.1: downloads and status calls per second at 50
// concurrent clients, and the server's resident memory while it holds 1,000 idle connections or 40 downloads of a
// 10 MB package whose clients never read. The floor of each figure is measured in the same run: requests per
// second of a route that touches neither the database nor a file, and the server's memory at rest.
namespace {

constexpr int kClients = 50;
const QString kSalt = QStringLiteral("5F1C3E2A-9B7D-4C1E-8A2F-0D6B3E9C7A41");
const QString kKey = QStringLiteral("246810");
const QString kMail = QStringLiteral("ann@example.org");

int connectTo(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// One request on a connection of its own; answers the status and the body.
std::pair<int, QByteArray> exchange(quint16 port, const QByteArray& request) {
    const int fd = connectTo(port);
    if (fd < 0)
        return {0, {}};
    for (qsizetype sent = 0; sent < request.size();) {
        const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    QByteArray answer;
    char buffer[65536];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        answer.append(buffer, n);
    ::close(fd);
    const qsizetype bodyAt = answer.indexOf("\r\n\r\n");
    return {answer.startsWith("HTTP/1.") ? answer.mid(9, 3).toInt() : 0,
            bodyAt < 0 ? QByteArray() : answer.mid(bodyAt + 4)};
}

QByteArray post(const QByteArray& path, const QByteArray& body, const QByteArray& extra = {}) {
    return "POST " + path + " HTTP/1.1\r\nHost: b\r\nConnection: close\r\n" + extra +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

qint64 residentKb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// A server with the limits opened wide enough for a load test, and one share of a package of `packageBytes`.
class Server {
public:
    explicit Server(qint64 packageBytes) {
        // The server of this build, or the one named by QUIVERN_BACKEND (a release build's, for figures).
        const QString given = qEnvironmentVariable("QUIVERN_BACKEND");
        process_.setProgram(given.isEmpty() ? QDir(QCoreApplication::applicationDirPath())
                                                  .filePath(QStringLiteral("../src/quivern-backend"))
                                            : given);
        process_.setArguments({QStringLiteral("--data"), data_.path(), QStringLiteral("--downloads-per-hour"),
                               QStringLiteral("2000000000"), QStringLiteral("--lookups-per-hour"),
                               QStringLiteral("2000000000"), QStringLiteral("--max-connections"),
                               QStringLiteral("4000"), QStringLiteral("--max-connections-per-address"),
                               QStringLiteral("0"), QStringLiteral("--timeout"), QStringLiteral("120")});
        process_.start();
        process_.waitForReadyRead(5000);
        port_ = quint16(process_.readLine().trimmed().toUInt());
        if (port_ == 0)
            return;
        const QJsonObject file =
            QJsonDocument::fromJson(exchange(port_, post("/files/items.qvis", QByteArray(packageBytes, 'p'))).second)
                .object();
        const QJsonObject fields{{QStringLiteral("receiversMails"), QJsonArray{kMail}},
                                 {QStringLiteral("salt"), kSalt},
                                 {QStringLiteral("verifier"), BackendClient::accessProof(kKey, kSalt)},
                                 {QStringLiteral("qvis"), file},
                                 {QStringLiteral("security"), 1},
                                 {QStringLiteral("timeToLive"), 1440}};
        id_ = QJsonDocument::fromJson(
                  exchange(port_, post("/classes/SenderRequest", QJsonDocument(fields).toJson())).second)
                  .object()
                  .value(QStringLiteral("objectId"))
                  .toString()
                  .toLatin1();
        proofHeader_ = "X-Quivern-Share-Proof: " + BackendClient::accessProof(kKey, kSalt).toLatin1() + "\r\n";
        download_ = "GET /files/" + file.value(QStringLiteral("id")).toString().toLatin1() + "?objectID=" + id_ +
                    "&mail=ann%40example.org HTTP/1.1\r\nHost: b\r\nConnection: close\r\n" + proofHeader_ + "\r\n";
    }
    ~Server() {
        process_.kill();
        process_.waitForFinished(3000);
    }

    [[nodiscard]] bool ready() const { return port_ != 0 && !id_.isEmpty(); }
    [[nodiscard]] quint16 port() const { return port_; }
    [[nodiscard]] qint64 pid() const { return process_.processId(); }
    [[nodiscard]] const QByteArray& download() const { return download_; }
    [[nodiscard]] QByteArray status() const {
        return post("/functions/isReceiverValid",
                    QJsonDocument(QJsonObject{{QStringLiteral("objectID"), QString::fromLatin1(id_)},
                                              {QStringLiteral("mail"), kMail}})
                        .toJson(QJsonDocument::Compact),
                    proofHeader_);
    }

private:
    QTemporaryDir data_;
    QProcess process_;
    quint16 port_ = 0;
    QByteArray id_;
    QByteArray proofHeader_;
    QByteArray download_;
};

// `kClients` threads send `request` `perClient` times each; answers the requests that got `expected`.
int hammer(quint16 port, const QByteArray& request, int perClient, int expected) {
    std::atomic<int> good{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&] {
            for (int i = 0; i < perClient; ++i)
                if (exchange(port, request).first == expected)
                    ++good;
        });
    for (std::thread& client : clients)
        client.join();
    return good;
}

void runConcurrent(benchmark::State& state, qint64 packageBytes, int which) {
    Server server(packageBytes);
    if (!server.ready()) {
        state.SkipWithError("the server did not start");
        return;
    }
    const QByteArray notFound = "GET /nothing HTTP/1.1\r\nHost: b\r\nConnection: close\r\n\r\n";
    const QByteArray request = which == 0 ? notFound : which == 1 ? server.download() : server.status();
    const int expected = which == 0 ? 404 : 200;
    constexpr int perClient = 20;
    int good = 0;
    for (auto _ : state)
        good += hammer(server.port(), request, perClient, expected);
    state.SetItemsProcessed(state.iterations() * kClients * perClient);
    state.counters["requests_per_s"] =
        benchmark::Counter(double(state.iterations()) * kClients * perClient, benchmark::Counter::kIsRate);
    state.counters["failed"] = double(state.iterations() * kClients * perClient - good);
}

// Floor: the HTTP layer's own answer, no database, no file.
void BM_NotFoundAt50Clients(benchmark::State& state) {
    runConcurrent(state, 1024, 0);
}
// Downloads of a 100 kB package, each with its proof checked against the database and streamed from disk.
void BM_DownloadsAt50Clients(benchmark::State& state) {
    runConcurrent(state, 100 * 1024, 1);
}
// isReceiverValid with a proof: the status call of an import.
void BM_StatusCallsAt50Clients(benchmark::State& state) {
    runConcurrent(state, 1024, 2);
}

void raiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Memory of the server at rest (the floor), with 1,000 idle connections, and with 40 clients that asked for a
// 10 MB package and read nothing.
void BM_ServerMemoryUnderHeldConnections(benchmark::State& state) {
    raiseOpenFileLimit();
    Server server(10485760);
    if (!server.ready()) {
        state.SkipWithError("the server did not start");
        return;
    }
    for (auto _ : state) {
        const qint64 rest = residentKb(server.pid());
        std::vector<int> idle;
        for (int i = 0; i < 1000; ++i)
            if (const int fd = connectTo(server.port()); fd >= 0)
                idle.push_back(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const qint64 withIdle = residentKb(server.pid());
        for (int fd : idle)
            ::close(fd);

        std::vector<int> stalled;
        for (int i = 0; i < 40; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const int small = 4096;
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            ::close(fd);
            const int client = connectTo(server.port());
            if (client < 0)
                continue;
            ::setsockopt(client, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            ::send(client, server.download().constData(), size_t(server.download().size()), MSG_NOSIGNAL);
            stalled.push_back(client);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const qint64 withStalled = residentKb(server.pid());
        for (int fd : stalled)
            ::close(fd);
        state.counters["rest_MB"] = double(rest) / 1024.0;
        state.counters["idle_1000_MB"] = double(withIdle) / 1024.0;
        state.counters["idle_connections"] = double(idle.size());
        state.counters["stalled_40x10MB_MB"] = double(withStalled) / 1024.0;
    }
}

} // namespace

BENCHMARK(BM_NotFoundAt50Clients)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DownloadsAt50Clients)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_StatusCallsAt50Clients)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ServerMemoryUnderHeldConnections)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
