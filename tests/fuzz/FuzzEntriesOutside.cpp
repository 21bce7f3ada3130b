// Entry points for the readers of files that other people and other machines hand to the program: CSV files,
// vCard books, the names inside backup archives, whole backups and share packages read from their bytes, and the
// sharing backend's answers.
#include "FuzzEntries.h"

#include "backup/BackupEntryNames.h"
#include "backup/ImportExportUtil.h"
#include "backup/csv/CSVImportModel.h"
#include "backup/csv/CSVReader.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "sharing/BackendClient.h"
#include "sharing/VCardBook.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/files/EncFileManagement.h"
#include "store/files/ZipArchive.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <optional>

namespace fuzzentries {
namespace {

// The values of tests/fixtures/backup/make_backup_fixtures.py, whose files seed the restore corpus.
const QString kBackupPassword = QStringLiteral("fixture backup 2024");
const QString kShareSalt = QStringLiteral("D3B07384-D113-4EC4-9C2B-6A1F4E2B8C70");
const QString kAccessKey = QStringLiteral("482916");

QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// An application object, a private home and this device's data key in memory, made once per process.
struct RestoreEnvironment {
    std::unique_ptr<QCoreApplication> application;
    QTemporaryDir home;

    RestoreEnvironment() {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "quivern-fuzz";
            static char* argv[] = {name, nullptr};
            application = std::make_unique<QCoreApplication>(argc, argv);
        }
        if (Paths::home().isEmpty())
            Paths::setHome(home.path());
        if (UserDefaults::sharedInstance().value(QStringLiteral("DEVICE_UUID")).toString().isEmpty())
            (void)UserDefaults::sharedInstance().setValue(QStringLiteral("DEVICE_UUID"),
                                                          QStringLiteral("5B1C0E9A-3D2F-4A61-9E7B-8C4D2F1A6E30"));
        const QByteArray master("0123456789abcdef0123456789abcdef");
        DataKeyTable keys;
        keys.emplace(CryptoHelper::getDeviceID(), SecureBytes(QByteArray("F00DF00D-2D3F-4E50-8A6B-1C2D3E4F")));
        const QString file = home.filePath(QStringLiteral("fuzz-keys"));
        DataKeyFactory& factory = DataKeyFactory::sharedInstance();
        if (factory.saveDataKeys(keys, master, file))
            (void)factory.loadDataKeyAtPath(file, master);
    }

    QString inputFile(const uint8_t* data, size_t size, const QString& name) {
        return writeInputFile(home.path(), data, size, name);
    }
};

RestoreEnvironment& restoreEnvironment() {
    static RestoreEnvironment shared;
    return shared;
}

// Runs the event loop until the operation has completed (it always does: every reader completes, also on failure).
void waitFor(const std::optional<ImportExportResult>& result) {
    QDeadlineTimer deadline(60000);
    while (!result && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!result)
        std::abort(); // a reader that never completes leaves its caller waiting for ever
}

void csvFile(const uint8_t* data, size_t size) {
    const QByteArray input = bytes(data, size);
    for (const char16_t delimiter : {u',', u';', u'\t'})
        (void)CSVReader::parse(input, delimiter);
    (void)CSVImportModel::guessDelimiterInText(QString::fromUtf8(input));
}

void vcardBook(const uint8_t* data, size_t size) {
    const VCardBook book = VCardBook::fromText(QString::fromUtf8(bytes(data, size)));
    (void)book.contactMails();
}

// One name per line. No layout may accept a name that could lead outside the folder it is extracted into.
void backupEntryNames(const uint8_t* data, size_t size) {
    for (const QByteArray& line : bytes(data, size).split('\n')) {
        QString name = QString::fromUtf8(line);
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const bool accepted =
            BackupEntryNames::isCrossPlatformBackupEntry(name) || BackupEntryNames::isUniversalBackupEntry(name) ||
            BackupEntryNames::isDatabaseBackupEntry(name) || BackupEntryNames::isSharingPackageEntry(name);
        if (accepted && !ZipArchive::isSafeEntryName(name))
            std::abort();
    }
}

// The bytes as a cross-platform backup, then as a share package: extraction under the bounds, the layout filter,
// the key files, the re-encryption of the items and the rebuild of the records. Nothing may crash or hang, and
// a refused input leaves no records behind.
void wholeRestore(const uint8_t* data, size_t size) {
    RestoreEnvironment& env = restoreEnvironment();
    const auto store = ContextObjectFactory::fileContextImportBackup();
    {
        std::optional<ImportExportResult> result;
        ImportExportUtil::restoreCrossPlateformBackupFromPath(env.inputFile(data, size, QStringLiteral("input.qvbx")),
                                                              false, store, kBackupPassword, nullptr, nullptr, nullptr,
                                                              [&result](const ImportExportResult& r) { result = r; });
        waitFor(result);
    }
    {
        std::optional<ImportExportResult> result;
        ImportExportUtil::restoreSharingFromData(bytes(data, size), kShareSalt, kAccessKey, nullptr, nullptr,
                                                 [&result](const ImportExportResult& r) { result = r; });
        waitFor(result);
    }
    ContextManagement& registry = ContextManagement::sharedInstance();
    if (registry.isRegistered(store->name()))
        registry.releaseMOCForType(store);
}

// A server on the loopback address that answers every request with the input as its body: the first byte picks
// the status (odd: 200, even: 400), the rest is the body.
class AnsweringServer {
public:
    AnsweringServer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request_[socket] += socket->readAll();
                    if (!request_[socket].contains("\r\n\r\n"))
                        return;
                    request_.remove(socket);
                    const bool ok = answer_.isEmpty() || (uchar(answer_.at(0)) & 1);
                    const QByteArray body = answer_.mid(1);
                    socket->write(QByteArray(ok ? "HTTP/1.1 200 OK" : "HTTP/1.1 400 Bad Request") +
                                  "\r\nContent-Type: application/json\r\nContent-Length: " +
                                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
    }
    void setAnswer(const QByteArray& answer) { answer_ = answer; }
    [[nodiscard]] QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server_.serverPort())); }

private:
    QTcpServer server_;
    QByteArray answer_;
    QHash<QTcpSocket*, QByteArray> request_;
};

// The sharing backend's answers as the client reads them: a record, a function's result, a file.
void serverAnswers(const uint8_t* data, size_t size) {
    (void)restoreEnvironment();
    static AnsweringServer server;
    server.setAnswer(bytes(data, size));
    BackendClient::Config config;
    config.baseUrl = server.url();
    config.applicationId = QStringLiteral("fuzz");
    config.clientKey = QStringLiteral("fuzz");
    config.timeoutMs = 5000;
    BackendClient client(config);
    int pending = 3;
    client.fetchRecord(QStringLiteral("SharedItems"), QStringLiteral("abc123"), QStringLiteral("a@example.org"),
                       [&pending](const QJsonObject&, const QString&) { --pending; });
    client.callFunction(QStringLiteral("getShareInfo"), QJsonObject{{QStringLiteral("objectId"), QStringLiteral("a")}},
                        [&pending](const QJsonValue&, const QString&) { --pending; });
    client.downloadFile(QJsonObject{{QStringLiteral("id"), QStringLiteral("items.qvis")}}, QStringLiteral("abc123"),
                        QStringLiteral("a@example.org"), QStringLiteral("proof"), nullptr,
                        [&pending](const QByteArray&, const QString&) { --pending; });
    QDeadlineTimer deadline(30000);
    while (pending > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (pending > 0)
        std::abort(); // every request must end, with an answer or an error
}

} // namespace

const std::vector<Target>& outsideReaderTargets() {
    static const std::vector<Target> all = {
        {"csv", csvFile},
        {"vcard", vcardBook},
        {"backupnames", backupEntryNames},
        {"restore", wholeRestore},
        {"serveranswers", serverAnswers},
    };
    return all;
}

} // namespace fuzzentries
