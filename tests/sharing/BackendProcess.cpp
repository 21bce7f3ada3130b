/*
 * Runs the backend server as a child process for tests and reads the mails that it leaves as
 * files. The constructor starts the server, waits for the port number on its standard output and
 * keeps it for address(). A failed start leaves a message in errors_ instead of throwing, so a
 * test has to check for success before it uses the address. OutboxMail::read takes one of the
 * paths from mails() and picks out the parts that tests compare.
 */
#include "BackendProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

QString BackendProcess::executable() {
    const QString fromEnv = qEnvironmentVariable("QUIVERN_BACKEND");
    if (!fromEnv.isEmpty())
        return fromEnv;
    // Test binaries live in <build>/tests, the backend in <build>/src.
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../src/quivern-backend"));
}

// dataDir_ may take its path from ownData_, so ownData_ has to be declared before it in the class.
BackendProcess::BackendProcess(const QStringList& extraArguments, const QString& dataDir)
    : dataDir_(dataDir.isEmpty() ? ownData_.path() : dataDir) {
    process_.setProgram(executable());
    // Port 0 lets the system choose a free port, so several servers can run at the same time.
    process_.setArguments(
        QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--data"), dataDir_} +
        extraArguments);
    // The server ends with the test process that started it, however that one ends (a crash, a kill -9, an
    // abort): the kernel signals it when its parent goes. A parent gone before the signal was set is seen here.
    const pid_t parent = ::getpid();
    // This runs in the child between fork and exec, where only simple system calls are allowed.
    // Linux ties the signal to the thread that started the child, so that thread has to outlive
    // the server.
    process_.setChildProcessModifier([parent] {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
            ::_exit(127);
    });
    process_.start();
    if (!process_.waitForStarted(5000)) {
        errors_ = process_.errorString();
        return;
    }
    // The first line on standard output is the bound port.
    while (!process_.canReadLine() && process_.waitForReadyRead(5000)) {
    }
    const QByteArray line = process_.readLine().trimmed();
    // Text that is not a number, or no line at all, gives 0, which counts as a failed start.
    port_ = quint16(line.toUInt());
    if (port_ == 0)
        errors_ = QString::fromUtf8(process_.readAllStandardError());
}

BackendProcess::~BackendProcess() {
    stop();
}

// The server gets 3 seconds to end by itself before it is killed. A second call finds it stopped,
// so the destructor can follow an explicit stop.
void BackendProcess::stop() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(3000)) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
    port_ = 0;
}

qint64 BackendProcess::residentKb() const {
    QFile status(QStringLiteral("/proc/%1/status").arg(process_.processId()));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line such as "VmRSS: 20480 kB" gives 20480; -1 means that no figure was found.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

QUrl BackendProcess::address() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_));
}

QStringList BackendProcess::mails() const {
    QDir outbox(QDir(dataDir_).filePath(QStringLiteral("outbox")));
    QStringList paths;
    for (const QString& name : outbox.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name))
        paths << outbox.filePath(name);
    return paths;
}

OutboxMail OutboxMail::read(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype headerEnd = text.indexOf(QStringLiteral("\r\n\r\n"));
    OutboxMail mail;
    // The numbers are prefix lengths. "Subject: =?UTF-8?B?SGk=?=" has 25 characters: 19 are
    // skipped, 2 at the end are dropped, and SGk= decodes to Hi.
    for (const QString& line : text.left(headerEnd).split(QStringLiteral("\r\n"))) {
        if (line.startsWith(QLatin1String("To: ")))
            mail.to = line.mid(4);
        else if (line.startsWith(QLatin1String("Reply-To: ")))
            mail.replyTo = line.mid(10);
        else if (line.startsWith(QLatin1String("Subject: =?UTF-8?B?")) && line.endsWith(QLatin1String("?=")))
            mail.subject = QString::fromUtf8(QByteArray::fromBase64(line.mid(19, line.size() - 21).toLatin1()));
    }
    // The match ends at the first two hyphens, which begin the next boundary; Base64 text has no
    // hyphens of its own.
    static const QRegularExpression htmlPart(
        QStringLiteral("Content-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n(.*?)--"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = htmlPart.match(text);
    if (match.hasMatch())
        mail.html =
            QString::fromUtf8(QByteArray::fromBase64(match.captured(1).remove(QStringLiteral("\r\n")).toLatin1()));
    static const QRegularExpression imagePart(
        QStringLiteral("Content-ID: <image.jpg>\r\nContent-Disposition: inline; filename=\"image.jpg\"\r\n\r\n(.*?)--"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch image = imagePart.match(text);
    if (image.hasMatch())
        mail.inlineImage = QByteArray::fromBase64(image.captured(1).remove(QStringLiteral("\r\n")).toLatin1());
    return mail;
}
