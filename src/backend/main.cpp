#include "backend/BackendHttpServer.h"
#include "backend/BackendRequest.h"
#include "backend/SharingBackendService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QTimer>

#include <cstdio>

// quivern-backend --listen HOST:PORT --data DIR [options]: serves shares until stopped; prints the bound port.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quivern-backend"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The item-sharing backend of quiVern."));
    parser.addHelpOption();
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Address and port (port 0: any free)."),
                                    QStringLiteral("host:port"), QStringLiteral("127.0.0.1:0"));
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Folder of the records, files and outbox."),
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
    const QCommandLineOption clockOffset(QStringLiteral("clock-offset"),
                                         QStringLiteral("Seconds added to the clock (testing expiry)."),
                                         QStringLiteral("seconds"));
    parser.addOptions({listen, data, appId, clientKey, mailFrom, downloads, mails, clockOffset});
    parser.process(app);

    BackendOptions options;
    options.dataDir = parser.value(data);
    if (options.dataDir.isEmpty()) {
        std::fprintf(stderr, "quivern-backend: --data DIR is required\n");
        return 2;
    }
    options.applicationId = parser.value(appId);
    options.clientKey = parser.value(clientKey);
    if (parser.isSet(mailFrom))
        options.mailFrom = parser.value(mailFrom);
    if (parser.isSet(downloads))
        options.downloadsPerHour = parser.value(downloads).toInt();
    if (parser.isSet(mails))
        options.mailsPerHour = parser.value(mails).toInt();
    options.clockOffsetSeconds = parser.value(clockOffset).toLongLong();

    const QString where = parser.value(listen);
    const qsizetype colon = where.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    const uint port = where.mid(colon + 1).toUInt(&portOk);
    const QHostAddress host(where.left(colon));
    if (colon <= 0 || !portOk || port > 65535 || host.isNull()) {
        std::fprintf(stderr, "quivern-backend: --listen wants HOST:PORT\n");
        return 2;
    }

    SharingBackendService service(options);
    QString error;
    if (!service.open(&error)) {
        std::fprintf(stderr, "quivern-backend: %s\n", qPrintable(error));
        return 1;
    }
    BackendHttpServer server([&service](const BackendRequest& request) { return service.handle(request); });
    const quint16 bound = server.listen(host, quint16(port));
    if (bound == 0) {
        std::fprintf(stderr, "quivern-backend: cannot listen on %s\n", qPrintable(where));
        return 1;
    }
    QTimer purge;
    QObject::connect(&purge, &QTimer::timeout, [&service] { service.purgeExpired(); });
    purge.start(std::chrono::minutes(10));
    std::printf("%u\n", unsigned(bound));
    std::fflush(stdout);
    return app.exec();
}
