#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// The client of the sharing backend (quivern-backend) over HTTP. Every answer, progress call and error arrives on
// the thread of the client (the main thread), never inside the call that started it. An error is the backend's
// own message when it gave one, else a sentence saying that the service could not be reached. Each request gives
// up after `timeoutMs` without traffic.
//
// A receiver proves the share's access key without sending it: `accessProof` derives a proof from the key and the
// share's salt, the sender gives the same derivation as the share's verifier when it creates the share, and every
// receiver call that reads beyond the share's existence carries it.
class BackendClient : public QObject {
    Q_OBJECT
public:
    struct Config {
        QUrl baseUrl;
        QString applicationId;
        QString clientKey;
        int timeoutMs = 15000;
        qint64 maxDownloadBytes = 10485760;
        // The server refuses a larger package from its declared length and closes the connection, which a client
        // in the middle of sending reads as a broken connection: such a package is refused here first.
        qint64 maxUploadBytes = 10485760;
    };
    // Answers get an empty error text on success; on an error, the answer holds the backend's error object (for a
    // wrong proof of the key, its "triesLeft").
    using ObjectAnswer = std::function<void(const QJsonObject& answer, const QString& error)>;
    using ValueAnswer = std::function<void(const QJsonValue& result, const QString& error)>;
    using BytesAnswer = std::function<void(const QByteArray& bytes, const QString& error)>;
    using Percent = std::function<void(int percent)>;

    explicit BackendClient(Config config, QObject* parent = nullptr);
    ~BackendClient() override;

    // The configuration in the user defaults (address, application id, client key).
    [[nodiscard]] static Config configFromSettings();
    [[nodiscard]] bool isConfigured() const { return config_.baseUrl.isValid() && !config_.baseUrl.isEmpty(); }
    [[nodiscard]] const Config& config() const { return config_; }
    // Requests started from now on use this configuration; those under way end as they began.
    void setConfig(Config config) { config_ = std::move(config); }

    // The proof (and the verifier) of an access key for the share with this salt: 64 hex digits.
    [[nodiscard]] static QString accessProof(const QString& accessKey, const QString& salt);

    // Uploads a file; the answer is the file object to put in a record.
    void uploadFile(const QString& name, const QByteArray& bytes, const Percent& progress, const ObjectAnswer& done);
    // Creates a record; the answer holds "objectId", "createdAt" and the sender's token.
    void saveRecord(const QString& className, const QJsonObject& fields, const ObjectAnswer& done);
    // Reads a record as the receiver `mail` may see it: without a proof of the key, only its salt, whether its file
    // is still there and what the share's mail already shows.
    void fetchRecord(const QString& className, const QString& objectId, const QString& mail, const ObjectAnswer& done,
                     const QString& proof = {});
    // Downloads the file object of a record for the receiver `mail`.
    void downloadFile(const QJsonObject& file, const QString& objectId, const QString& mail, const QString& proof,
                      const Percent& progress, const BytesAnswer& done);
    // Calls a server-side function; `senderToken` proves that the caller made the record named in the parameters,
    // `proof` that the caller holds the access key of the share named there.
    void callFunction(const QString& name, const QJsonObject& params, const ValueAnswer& done,
                      const QString& senderToken = {}, const QString& proof = {});

private:
    [[nodiscard]] QNetworkRequest request(const QString& path, const QList<std::pair<QString, QString>>& query = {},
                                          const QString& proof = {}) const;
    // Calls `done` with the reply's JSON object or its error, once the reply finishes.
    void whenFinished(QNetworkReply* reply, const ObjectAnswer& done);
    // Answers `error` on the next turn of the event loop (keeps every answer asynchronous).
    void failLater(const QString& error, const std::function<void(const QString&)>& done);
    [[nodiscard]] static QString errorText(QNetworkReply* reply, const QByteArray& body);

    Config config_;
    QNetworkAccessManager* network_;
};
