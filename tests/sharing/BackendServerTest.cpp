/*
 * Talks to the backend through bare TCP sockets, to send what a well-behaved client library would
 * not: oversized, malformed, unfinished or silent requests. RawConnection gathers whatever comes
 * back, and the tests judge the status code, how soon the server closes, and what is left in its
 * data folder. Other tests cover limits across a restart and behind a proxy, file permissions,
 * refused options, and the server's end when its starter is killed. Connections are made after
 * BackendProcess reports a port, and the sockets progress only inside their blocking waits, as no
 * event loop runs for them.
 */
#include "BackendProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>

#include <memory>

// The server as a hostile client meets it: raw bytes on a socket of 127.0.0.1.
namespace {

// One raw connection to the server, read to its end (or to a deadline).
class RawConnection {
public:
    // A failed connect is remembered, not reported, so tests that depend on it assert connected().
    // Without a connection the socket is unconnected and status() stays 0.
    explicit RawConnection(quint16 port) {
        socket_.connectToHost(QHostAddress::LocalHost, port);
        connected_ = socket_.waitForConnected(3000);
    }

    [[nodiscard]] bool connected() const { return connected_; }

    void send(const QByteArray& bytes) {
        socket_.write(bytes);
        // The wait is short and its result ignored, because a server that has refused a request
        // may stop reading or close. What could not be written stays in the socket's buffer and
        // may still go out during a later wait.
        socket_.waitForBytesWritten(100);
    }

    // Reads until the server closes the connection; answers false when it is still open after `timeoutMs`.
    bool readUntilClosed(int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            // Data is taken before the state is looked at, so bytes that arrived together with the
            // close are not lost.
            received_ += socket_.readAll();
            if (socket_.state() == QAbstractSocket::UnconnectedState)
                return true;
            // Waiting in slices of 50 ms lets the deadline be checked often. The close can happen
            // within a slice, which is why the state is tested and the buffer emptied again right
            // after it.
            socket_.waitForReadyRead(50);
            if (socket_.state() == QAbstractSocket::UnconnectedState) {
                received_ += socket_.readAll();
                return true;
            }
        }
        return false;
    }

    // Reads until one whole answer is in, or `timeoutMs` passed.
    void readAnswer(int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        // The blank line that ends the head is what stops the wait. That is enough for status();
        // the body may still be on its way, and the connection may stay open.
        while (clock.elapsed() < timeoutMs && !received_.contains("\r\n\r\n")) {
            socket_.waitForReadyRead(50);
            received_ += socket_.readAll();
        }
    }

    // The status code of the first answer, or 0 when none came.
    [[nodiscard]] int status() const {
        if (!received_.startsWith("HTTP/1."))
            return 0;
        // "HTTP/1.1 " is nine characters long, so the code sits at positions 9 to 11: "HTTP/1.1
        // 413 ..." gives 413. Text that is not a number gives 0, the same as no answer.
        return received_.mid(9, 3).toInt();
    }
    [[nodiscard]] const QByteArray& received() const { return received_; }

private:
    QTcpSocket socket_;
    // Grows over all reads of the connection and is not cleared, so status() refers to the first
    // answer.
    QByteArray received_;
    bool connected_ = false;
};

// Hidden files count too, so a leftover under a dotted name would be noticed. A folder that does
// not exist gives 0.
qint64 filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden).size();
}

// Memory is measured before and after a burst of uploads that must all be refused. The connections
// are kept open side by side, so anything the server held for them would add up in the second
// reading.
TEST(BackendServer, RefusesAnOversizedBodyBeforeReadingIt) {
    BackendProcess backend;
    ASSERT_TRUE(backend.isRunning()) << backend.errorOutput().toStdString();
    const qint64 before = backend.residentKb();
    // residentKb() answers -1 when it cannot read the value, and the comparison at the end would
    // then mean nothing.
    ASSERT_GT(before, 0);

    // Four clients announce 200 MB each and push 16 MB; a fifth sends a chunked body past the 10 MB cap.
    const QByteArray chunk(1024 * 1024, 'x');
    // Held through pointers because a RawConnection contains a QTcpSocket, which can be neither
    // copied nor moved into a vector.
    std::vector<std::unique_ptr<RawConnection>> clients;
    for (int i = 0; i < 4; ++i) {
        auto client = std::make_unique<RawConnection>(backend.port());
        ASSERT_TRUE(client->connected());
        client->send("POST /files/items.qvis HTTP/1.1\r\nHost: x\r\nContent-Length: 200000000\r\n\r\n");
        for (int mb = 0; mb < 16; ++mb)
            client->send(chunk);
        clients.push_back(std::move(client));
    }
    auto chunked = std::make_unique<RawConnection>(backend.port());
    // No length is announced here, so the server cannot refuse from the head and has to count as
    // the chunks arrive. Each is framed as its size in hexadecimal, 100000 for 1 MB, then the data
    // and a line break. The closing chunk of size 0 is never sent, so the server has to end the
    // exchange.
    chunked->send("POST /files/items.qvis HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n");
    for (int mb = 0; mb < 12; ++mb)
        chunked->send(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");

    // The refusal reaches a client that waits for it; one that keeps sending may see the close as a reset.
    RawConnection waiting(backend.port());
    // 10485761 is 10 * 1024 * 1024 + 1, a single byte past the cap. Sending the head alone leaves
    // no unread body that could turn the close into a reset and swallow the 413.
    waiting.send("POST /files/items.qvis HTTP/1.1\r\nHost: x\r\nContent-Length: 10485761\r\n\r\n");
    EXPECT_TRUE(waiting.readUntilClosed(5000));
    EXPECT_EQ(waiting.status(), 413);
    for (const auto& client : clients)
        EXPECT_TRUE(client->readUntilClosed(5000)) << "the server closes after refusing";
    EXPECT_TRUE(chunked->readUntilClosed(5000)) << "a chunked body is cut off at the cap";
    // 80 MB were offered; the server holds a few buffers at most.
    const qint64 after = backend.residentKb();
    // The bound is 24 MB in kB, well below the 64 MB that the four clients pushed, so holding
    // their bodies in memory would go over it.
    EXPECT_LT(after - before, 24 * 1024) << before << " kB before, " << after << " kB after";
    // Looked at after the connections have closed, so an upload that was cut off has had its
    // chance to be removed.
    EXPECT_EQ(filesIn(QDir(backend.dataDir()).filePath(QStringLiteral("spool"))), 0) << "no cut upload stays";
    EXPECT_EQ(filesIn(QDir(backend.dataDir()).filePath(QStringLiteral("files"))), 0);

    // The server still answers.
    RawConnection next(backend.port());
    next.send("GET /nothing HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(next.readUntilClosed(3000));
    EXPECT_EQ(next.status(), 404);
}

TEST(BackendServer, RefusesAnUnknownApplicationOrASpentUploadQuotaBeforeTheBody) {
    // The length lies under the 10485760 bytes of the cap, so size is not a ground for refusal.
    // The body is never sent: an answer to this shows that the server decided from the head alone.
    const QByteArray announced = "POST /files/items.qvis HTTP/1.1\r\nHost: x\r\nContent-Length: 10000000\r\n\r\n";
    {
        BackendProcess identified(
            {QStringLiteral("--app-id"), QStringLiteral("app-1"), QStringLiteral("--client-key"), QStringLiteral("k")});
        ASSERT_TRUE(identified.isRunning()) << identified.errorOutput().toStdString();
        RawConnection stranger(identified.port());
        stranger.send(announced);
        EXPECT_TRUE(stranger.readUntilClosed(3000));
        EXPECT_EQ(stranger.status(), 401);
    }
    BackendProcess backend;
    ASSERT_TRUE(backend.isRunning()) << backend.errorOutput().toStdString();
    // Sixty small uploads, each on its own connection, spend the default limit of the hour. An
    // assertion stops at the first that fails, since the refusal checked afterwards means
    // something only if all sixty were accepted.
    for (int i = 0; i < 60; ++i) {
        RawConnection upload(backend.port());
        upload.send("POST /files/items.qvis HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 5\r\n\r\n"
                    "bytes");
        ASSERT_TRUE(upload.readUntilClosed(3000));
        ASSERT_EQ(upload.status(), 200) << i;
    }
    // The hour's uploads are spent: the next is refused from its head, nothing of it is written.
    RawConnection next(backend.port());
    next.send(announced);
    EXPECT_TRUE(next.readUntilClosed(3000));
    EXPECT_EQ(next.status(), 429);
    EXPECT_EQ(filesIn(QDir(backend.dataDir()).filePath(QStringLiteral("spool"))), 0);
}

TEST(BackendServer, AnswersMalformedRequestsAsHttpSays) {
    BackendProcess backend;
    ASSERT_TRUE(backend.isRunning()) << backend.errorOutput().toStdString();
    // The pairs show where one status ends and the next begins: an unknown method is 501, a known
    // one on the wrong route 405. Two lengths are refused even though both say 2. The 100000 short
    // header lines of 6 bytes add up to 600000 bytes and count as too large a header like the
    // single line of 1 MB, while an overlong address has its own status, 414.
    const struct {
        const char* name;
        QByteArray request;
        int status;
    } cases[] = {
        {"unknown method", "BREW /files/items.qvis HTTP/1.1\r\nHost: x\r\n\r\n", 501},
        {"known method, wrong route", "GET /files/items.qvis HTTP/1.1\r\nHost: x\r\n\r\n", 405},
        {"DELETE of a record", "DELETE /classes/SenderRequest/Zz9Zz9Zz9Z HTTP/1.1\r\nHost: x\r\n\r\n", 405},
        {"two lengths",
         "POST /functions/isReceiverValid HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\n{}",
         400},
        {"a length beside chunks",
         "POST /functions/isReceiverValid HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nTransfer-Encoding: "
         "chunked\r\n\r\n0\r\n\r\n",
         400},
        {"negative length", "POST /functions/isReceiverValid HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n{}", 400},
        {"garbage request line", "GET / FOO\r\n\r\n", 400},
        {"huge header", "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + QByteArray(1 << 20, 'a') + "\r\n\r\n", 431},
        {"many header lines", "GET / HTTP/1.1\r\nHost: x\r\n" + QByteArray("X: y\r\n").repeated(100000) + "\r\n", 431},
        {"huge address", "GET /" + QByteArray(8 << 20, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
        {"unknown route", "GET /nothing HTTP/1.1\r\nHost: x\r\n\r\n", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new connection per case, so that a server closing after a bad request does not disturb
        // the next one. The answer is awaited instead of the close, because these requests do not
        // ask for one.
        RawConnection connection(backend.port());
        ASSERT_TRUE(connection.connected());
        connection.send(c.request);
        connection.readAnswer(3000);
        EXPECT_EQ(connection.status(), c.status) << connection.received().left(200).toStdString();
    }
}

// With the time-out set to 1 second, the two ways of closing can be told apart by the clock:
// unfinished requests are dropped without an answer when it runs out, finished ones are answered
// and closed before.
TEST(BackendServer, ClosesSilentConnectionsAndHonoursConnectionClose) {
    BackendProcess backend({QStringLiteral("--timeout"), QStringLiteral("1")});
    ASSERT_TRUE(backend.isRunning()) << backend.errorOutput().toStdString();
    const struct {
        const char* name;
        QByteArray request;
        int status; // 0: closed without an answer
    } cases[] = {
        {"silent", "", 0},
        {"body cut short",
         "POST /functions/isReceiverValid HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"a\":", 0},
        {"half a request line", "GET /files", 0},
        {"HTTP/1.0", "GET /nothing HTTP/1.0\r\n\r\n", 404},
        {"Connection: close", "GET /nothing HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawConnection connection(backend.port());
        ASSERT_TRUE(connection.connected());
        QElapsedTimer clock;
        clock.start();
        // The silent case sends nothing at all; the other unfinished ones stop in the request line
        // or after 5 of the 100 announced bytes.
        if (!c.request.isEmpty())
            connection.send(c.request);
        EXPECT_TRUE(connection.readUntilClosed(5000));
        EXPECT_EQ(connection.status(), c.status);
        // An answered request is closed at once, a silent one after the time-out.
        if (c.status != 0) {
            // 900 ms lies just under the time-out, so a connection closed merely because time ran
            // out would fail here.
            EXPECT_LT(clock.elapsed(), 900);
        }
    }
}

TEST(BackendServer, KeepsItsDataPrivateToItsUser) {
    // QTemporaryDir makes a folder for its owner alone, so the test first opens it, and a mail
    // left from earlier, to group and others. Otherwise it could not show that the server tightens
    // what it finds as well as what it creates.
    QTemporaryDir data;
    ASSERT_TRUE(QDir(data.path()).mkpath(QStringLiteral("outbox")));
    QFile old(data.filePath(QStringLiteral("outbox/old.eml")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    ASSERT_TRUE(QFile::setPermissions(data.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                       QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                       QFile::ExeOther));
    ASSERT_TRUE(QFile::setPermissions(old.fileName(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    BackendProcess backend({}, data.path());
    ASSERT_TRUE(backend.isRunning()) << backend.errorOutput().toStdString();
    RawConnection upload(backend.port());
    // The upload puts a package into the folder, so that a file written by the server itself is
    // among those examined.
    upload.send("POST /files/items.qvis HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 5\r\n\r\nbytes");
    ASSERT_TRUE(upload.readUntilClosed(3000));
    ASSERT_EQ(upload.status(), 200);

    const QFileDevice::Permissions folder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QFileDevice::Permissions file = QFile::ReadOwner | QFile::WriteOwner;
    // Qt reports the owner's rights and, separately, those of the current user. The latter are
    // masked out, as the expected values name the owner's bits and an unmasked comparison would
    // fail.
    const auto mode = [](const QString& path) {
        return QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
    };
    EXPECT_EQ(mode(data.path()), folder);
    int files = 0;
    // Goes through all levels with hidden entries included, while the server still runs, so files
    // it keeps only during operation are examined too.
    QDirIterator it(data.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        EXPECT_EQ(mode(entry.filePath()), entry.isDir() ? folder : file) << entry.filePath().toStdString();
        files += entry.isFile() ? 1 : 0;
    }
    // Guards the loop: with too few files found, the checks above would pass without having looked
    // at much.
    EXPECT_GE(files, 3) << "the database, the package and the older mail were checked";
}

// Covers text, zero, negative numbers, trailing letters, exponent notation and a number too large
// for 32 bits. A data folder is passed each time, so its absence cannot be the reason for the
// refusal.
TEST(BackendServer, RefusesLimitOptionsThatWouldSwitchALimitOff) {
    QTemporaryDir data;
    const struct {
        const char* option;
        const char* value;
    } refused[] = {{"--mails-per-hour", "abc"},          {"--mails-per-hour", "0"},    {"--mails-per-hour", "-3"},
                   {"--downloads-per-hour", "2x"},       {"--downloads-per-hour", ""}, {"--downloads-per-hour", "0"},
                   {"--downloads-per-hour", "1e9"},      {"--timeout", "0"},           {"--max-connections", "-1"},
                   {"--lookups-per-hour", "99999999999"}};
    for (const auto& r : refused) {
        SCOPED_TRACE(std::string(r.option) + "=" + r.value);
        QProcess process;
        process.start(BackendProcess::executable(), {QStringLiteral("--data"), data.path(),
                                                     QString::fromLatin1(r.option), QString::fromLatin1(r.value)});
        ASSERT_TRUE(process.waitForFinished(5000));
        EXPECT_EQ(process.exitCode(), 2);
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty()) << "it never started listening";
        // The message has to name the option, which ties the exit to this value and not to some
        // other start failure.
        EXPECT_TRUE(process.readAllStandardError().contains(r.option));
    }
    // Accepted forms of the listening address.
    for (const QString& listen : {QStringLiteral("localhost:0"), QStringLiteral("[::1]:0")}) {
        // Port 0 leaves the choice to the system. The brackets separate the colons of an IPv6
        // address from the one before the port.
        SCOPED_TRACE(listen.toStdString());
        BackendProcess backend(
            {QStringLiteral("--listen"), listen, QStringLiteral("--mails-per-hour"), QStringLiteral("5")});
        EXPECT_TRUE(backend.isRunning()) << backend.errorOutput().toStdString();
    }
}

// The status of a lookup of a share that does not exist, sent as if through a proxy that names `forwardedFor`
// (empty: no header). Each asks for another id, so only the client's count can refuse it.
int lookup(quint16 port, const QByteArray& forwardedFor = {}) {
    // Shared by all calls in this process. The number added runs from 10 to 99, so it has two
    // digits and the id keeps the length of ten, for example Zz9Zz9Zz10 on the first call; ids
    // repeat after 90 calls.
    static int next = 0;
    RawConnection connection(port);
    QByteArray request = "GET /classes/SenderRequest/Zz9Zz9Zz" + QByteArray::number(10 + next++ % 90) +
                         "?mail=ann%40example.org HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
    if (!forwardedFor.isEmpty())
        request += "X-Forwarded-For: " + forwardedFor + "\r\n";
    connection.send(request + "\r\n");
    // The result is not checked here: if no answer came, status() gives 0, which none of the
    // callers expects.
    connection.readUntilClosed(3000);
    return connection.status();
}

// Two lookups are allowed per hour. The first server spends them and is stopped by the end of its
// block, so that the second can take over the same folder and must refuse at once.
TEST(BackendServer, LimitsHoldOverARestartAndCountTheClientBehindTheTrustedProxy) {
    const QStringList twoLookups{QStringLiteral("--lookups-per-hour"), QStringLiteral("2")};
    QTemporaryDir data;
    {
        BackendProcess backend(twoLookups, data.path());
        ASSERT_TRUE(backend.isRunning()) << backend.errorOutput().toStdString();
        EXPECT_EQ(lookup(backend.port()), 404);
        EXPECT_EQ(lookup(backend.port()), 404);
    }
    BackendProcess restarted(twoLookups, data.path());
    ASSERT_TRUE(restarted.isRunning()) << restarted.errorOutput().toStdString();
    EXPECT_EQ(lookup(restarted.port()), 429) << "a restart does not reset the count";
    EXPECT_EQ(lookup(restarted.port(), "203.0.113.9"), 429) << "an untrusted peer's forwarded-for is ignored";

    // Without a folder given, this server starts with empty counts. The list of two addresses
    // counts for its last entry, ending in .5, so the two calls after it are that client's second
    // and third, and the third is refused. The final call ends in .6 and begins a new count.
    BackendProcess proxied(twoLookups + QStringList{QStringLiteral("--trusted-proxy"), QStringLiteral("127.0.0.1")});
    ASSERT_TRUE(proxied.isRunning()) << proxied.errorOutput().toStdString();
    EXPECT_EQ(lookup(proxied.port(), "198.51.100.1, 203.0.113.5"), 404);
    EXPECT_EQ(lookup(proxied.port(), "203.0.113.5"), 404);
    EXPECT_EQ(lookup(proxied.port(), "203.0.113.5"), 429) << "the proxy's last entry names the client";
    EXPECT_EQ(lookup(proxied.port(), "203.0.113.5, 203.0.113.6"), 404) << "another client has its own count";
}

// Run by the next test in a process of its own: starts a server, tells its process id, and waits to be killed.
TEST(BackendServer, DISABLED_HoldsAServerUntilKilled) {
    // The prefix DISABLED_ keeps this out of normal runs; the next test asks for it by name and
    // with the flag that permits disabled tests.
    BackendProcess backend;
    ASSERT_TRUE(backend.isRunning());
    std::printf("server %lld\n", static_cast<long long>(backend.processId()));
    // Standard output is a pipe here and thus buffered in blocks, so without the flush the line
    // would not reach the waiting test during the sleep.
    std::fflush(stdout);
    // Longer than the 10 seconds the other test waits for the line, yet limited, so the helper
    // ends by itself if nobody kills it.
    QThread::sleep(30);
}

// Runs this same test program as a helper that starts a server, kills the helper, and then watches
// the server's process id. The server is a grandchild, so QProcess cannot report its end and /proc
// is asked instead.
TEST(BackendServer, EndsWithTheTestProcessThatStartedIt) {
    QProcess parent;
    parent.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=BackendServer.DISABLED_HoldsAServerUntilKilled"),
                  QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(parent.waitForStarted(5000));
    qint64 server = 0;
    QElapsedTimer clock;
    clock.start();
    // A slow start (a loaded machine, a sanitizer build) is waited for up to the whole 10 s, not one quiet second.
    while (server == 0 && clock.elapsed() < 10000 && parent.state() != QProcess::NotRunning) {
        parent.waitForReadyRead(500);
        // Whole lines are read, so a process id that has arrived in part is not taken for the full
        // number. googletest prints lines of its own, which the prefix filters out.
        while (parent.canReadLine()) {
            const QByteArray line = parent.readLine();
            if (line.startsWith("server "))
                server = line.mid(7).trimmed().toLongLong();
        }
    }
    ASSERT_GT(server, 0) << "the helper did not start its server";
    // Signal 0 delivers nothing and merely tests that the process exists, so the later check
    // cannot succeed because of a server that was already gone.
    ASSERT_EQ(::kill(pid_t(server), 0), 0);

    ::kill(pid_t(parent.processId()), SIGKILL); // no destructor runs in the parent
    parent.waitForFinished(3000);
    // Dead once gone or a zombie its new parent has yet to collect.
    const auto alive = [server] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(server));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = stat.readAll();
        // The state letter follows the process name, which stands in parentheses and may contain
        // some itself. Searching for the last one and skipping it and a space finds the S in "4242
        // (name) S 1".
        return !text.mid(text.lastIndexOf(')') + 2, 1).startsWith('Z');
    };
    clock.restart();
    // Polls every 20 ms for at most 5 seconds, since the server ends a little after its starter,
    // not at the same instant.
    while (alive() && clock.elapsed() < 5000)
        QThread::msleep(20);
    EXPECT_FALSE(alive()) << "the server outlived the process that started it";
    // Clears up after a failure, so that a surviving server does not keep running beyond the test.
    if (alive())
        ::kill(pid_t(server), SIGKILL);
}

} // namespace
