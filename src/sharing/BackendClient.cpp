/*
 * Turns each sharing operation into one HTTP request and hands its outcome to a callback. The
 * public calls first check that an address is set and then build their request through `request`.
 * The calls that expect JSON leave the reply to `whenFinished`, while the download handles its own
 * reply because its body is raw bytes. Refusals found before anything is sent go through
 * `failLater`, so callers can rely on the same asynchronous order either way. Replies and delayed
 * errors are bound to the client as context object, so once it is destroyed no callback runs.
 */
#include "sharing/BackendClient.h"

#include "platform/UserDefaults.h"
#include "sharing/SharingSettings.h"
#include "store/resources/LocaleManager.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPasswordDigestor>
#include <QPointer>
#include <QTimer>

namespace {

const QString notConfiguredText =
    QStringLiteral("Sharing is not configured: the address of the sharing service is missing in the settings.");

QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

BackendClient::BackendClient(Config config, QObject* parent)
    : QObject(parent), config_(std::move(config)), network_(new QNetworkAccessManager(this)) {
    // A redirect is not followed but ends the request as its final reply, so the identifying
    // headers and the proof go to the configured address alone.
    network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

BackendClient::~BackendClient() = default;

// The time limit and both size caps keep the defaults of `Config`. The values are read once, so a
// later change in the settings reaches an existing client only through `setConfig`.
BackendClient::Config BackendClient::configFromSettings() {
    const UserDefaults& defaults = UserDefaults::sharedInstance();
    Config config;
    config.baseUrl = SharingSettings::addressSetting(SharingSettings::backendAddress);
    config.applicationId = defaults.stringForKey(SharingSettings::applicationId);
    config.clientKey = defaults.stringForKey(SharingSettings::clientKey);
    return config;
}

QString BackendClient::accessProof(const QString& accessKey, const QString& salt) {
    // Its own salt (the package's salt with a label), so the proof is never a key of the package itself. The
    // iterations slow a thief of the server's records, who could otherwise test the six-digit keys at once.
    const QByteArray proofSalt = "quivern share proof\n" + salt.toUtf8();
    // 32 derived bytes give the 64 hex digits. Label, salt, hash, iteration count and length all
    // enter the result: change one of them and the proofs no longer match the verifiers of shares
    // created before.
    return QString::fromLatin1(
        QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, accessKey.toUtf8(), proofSalt, 20000, 32)
            .toHex());
}

QNetworkRequest BackendClient::request(const QString& path, const QList<std::pair<QString, QString>>& query,
                                       const QString& proof) const {
    // Works on a copy, so the configured address stays as it is for the next request. A base path
    // of "/api" and one of "/api/" both lead to "/api/classes/...", because the slash is added
    // only when it is missing.
    QUrl url = config_.baseUrl;
    QString base = url.path();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    url.setPath(base + path);
    // Every component fully encoded: "+", "&" and "=" in an address stay data.
    QStringList pairs;
    for (const auto& [key, value] : query)
        pairs << QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value));
    // The joined string is already encoded, and StrictMode takes it that way: a value "a+b"
    // arrives here as "a%2Bb" and stays so.
    if (!pairs.isEmpty())
        url.setQuery(pairs.join(QLatin1Char('&')), QUrl::StrictMode);
    QNetworkRequest req(url);
    // The limit restarts whenever bytes move, so a slow but steady transfer is not cut off by its
    // total duration.
    req.setTransferTimeout(config_.timeoutMs);
    if (!config_.applicationId.isEmpty())
        req.setRawHeader("X-Quivern-Application-Id", config_.applicationId.toUtf8());
    if (!config_.clientKey.isEmpty())
        req.setRawHeader("X-Quivern-Client-Key", config_.clientKey.toUtf8());
    // An empty proof leaves the header out altogether instead of sending an empty one. The proof
    // is hex text, so Latin-1 loses nothing.
    if (!proof.isEmpty())
        req.setRawHeader("X-Quivern-Share-Proof", proof.toLatin1());
    return req;
}

QString BackendClient::errorText(QNetworkReply* reply, const QByteArray& body) {
    // The backend's own message wins over the transport error, even on a status such as 404. A
    // body that is empty, not JSON or without "error" gives an empty string here and falls through
    // to the cases below.
    const QString message = QJsonDocument::fromJson(body).object().value(QStringLiteral("error")).toString();
    if (!message.isEmpty())
        return message;
    // An expired transfer timeout can surface as OperationCanceledError, the same code an explicit
    // `abort` gives. `downloadFile` therefore reports its own abort before it asks for this text.
    if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError)
        return LocaleManager::translate(QStringLiteral("The sharing service did not answer in time."));
    return LocaleManager::translate(QStringLiteral("The sharing service cannot be reached (%1)."))
        .arg(reply->errorString());
}

// Both arguments are captured by value, since the caller's references may be gone when the timer
// fires.
void BackendClient::failLater(const QString& error, const std::function<void(const QString&)>& done) {
    QTimer::singleShot(0, this, [error, done] { done(error); });
}

void BackendClient::whenFinished(QNetworkReply* reply, const ObjectAnswer& done) {
    connect(reply, &QNetworkReply::finished, this, [reply, done] {
        // The reply is the sender of the signal being handled, so it is deleted later, from the
        // event loop, rather than here.
        reply->deleteLater();
        const QByteArray body = reply->readAll();
        if (reply->error() != QNetworkReply::NoError) {
            // The body stays readable after an HTTP error, so details such as "triesLeft" still
            // reach the caller. Without a JSON object in the body the answer is empty, and
            // `SharingImportSession::start` uses that to tell a refusal from a missing answer.
            done(QJsonDocument::fromJson(body).object(), errorText(reply, body));
            return;
        }
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
        // Valid JSON is not enough: an array parses without an error but is refused too, as
        // callers read named fields.
        if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
            done({}, QStringLiteral("The sharing service gave an answer that cannot be read."));
            return;
        }
        done(doc.object(), {});
    });
}

void BackendClient::uploadFile(const QString& name, const QByteArray& bytes, const Percent& progress,
                               const ObjectAnswer& done) {
    if (!isConfigured())
        return failLater(notConfiguredText, [done](const QString& e) { done({}, e); });
    // A package of exactly the maximum size still passes.
    if (bytes.size() > config_.maxUploadBytes)
        return failLater(
            QStringLiteral("The items are larger than a share may hold (%1 bytes).").arg(config_.maxUploadBytes),
            [done](const QString& e) { done({}, e); });
    QNetworkRequest req = request(QStringLiteral("files/") + QString::fromLatin1(QUrl::toPercentEncoding(name)));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    QNetworkReply* reply = network_->post(req, bytes);
    if (progress)
        connect(reply, &QNetworkReply::uploadProgress, this, [progress](qint64 sent, qint64 total) {
            // The total can be 0 or -1 when Qt does not know it, hence the guard before dividing.
            // Multiplying first keeps the integer division useful: 3000000 of 8000000 bytes gives
            // 37, while dividing first would give 0.
            if (total > 0)
                progress(int(sent * 100 / total));
        });
    whenFinished(reply, done);
}

void BackendClient::saveRecord(const QString& className, const QJsonObject& fields, const ObjectAnswer& done) {
    if (!isConfigured())
        return failLater(notConfiguredText, [done](const QString& e) { done({}, e); });
    QNetworkRequest req = request(QStringLiteral("classes/") + QString::fromLatin1(QUrl::toPercentEncoding(className)));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    whenFinished(network_->post(req, compact(fields)), done);
}

void BackendClient::fetchRecord(const QString& className, const QString& objectId, const QString& mail,
                                const ObjectAnswer& done, const QString& proof) {
    if (!isConfigured())
        return failLater(notConfiguredText, [done](const QString& e) { done({}, e); });
    const QString path = QStringLiteral("classes/%1/%2")
                             .arg(QString::fromLatin1(QUrl::toPercentEncoding(className)),
                                  QString::fromLatin1(QUrl::toPercentEncoding(objectId)));
    whenFinished(network_->get(request(path, {{QStringLiteral("mail"), mail}}, proof)), done);
}

void BackendClient::downloadFile(const QJsonObject& file, const QString& objectId, const QString& mail,
                                 const QString& proof, const Percent& progress, const BytesAnswer& done) {
    if (!isConfigured())
        return failLater(notConfiguredText, [done](const QString& e) { done({}, e); });
    const QString path = QStringLiteral("files/") +
                         QString::fromLatin1(QUrl::toPercentEncoding(file.value(QStringLiteral("id")).toString()));
    QNetworkReply* reply =
        network_->get(request(path, {{QStringLiteral("objectID"), objectId}, {QStringLiteral("mail"), mail}}, proof));
    const qint64 cap = config_.maxDownloadBytes;
    // Shared by the two handlers below, which both run after this function has returned, so a
    // local variable would not do.
    auto tooLarge = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::downloadProgress, this, [reply, progress, cap, tooLarge](qint64 got, qint64 total) {
        // A package is never larger than a share may hold: a longer answer is not read.
        if (got > cap || total > cap) {
            *tooLarge = true;
            // `abort` emits `finished` before it returns, so the flag must already be set, or the
            // finished handler would report a timeout. The caller has its answer by then, and the
            // `return` keeps a progress call from following it.
            reply->abort();
            return;
        }
        if (progress && total > 0)
            progress(int(got * 100 / total));
    });
    // An unknown total comes as -1 and passes the check above, so the count of received bytes is
    // what stops such an answer.
    connect(reply, &QNetworkReply::finished, this, [reply, done, tooLarge] {
        reply->deleteLater();
        const QByteArray body = reply->readAll();
        if (*tooLarge)
            done({}, QStringLiteral("The shared package is larger than a share may hold."));
        else if (reply->error() != QNetworkReply::NoError)
            done({}, errorText(reply, body));
        else
            done(body, {});
    });
}

void BackendClient::callFunction(const QString& name, const QJsonObject& params, const ValueAnswer& done,
                                 const QString& senderToken, const QString& proof) {
    if (!isConfigured())
        return failLater(notConfiguredText, [done](const QString& e) { done({}, e); });
    QNetworkRequest req =
        request(QStringLiteral("functions/") + QString::fromLatin1(QUrl::toPercentEncoding(name)), {}, proof);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!senderToken.isEmpty())
        req.setRawHeader("X-Quivern-Sender-Token", senderToken.toUtf8());
    // On success only the "result" member is passed on, and it is undefined if the answer has
    // none. On an error the whole object goes through, so the caller can still read its other
    // fields.
    whenFinished(network_->post(req, compact(params)), [done](const QJsonObject& answer, const QString& error) {
        done(error.isEmpty() ? answer.value(QStringLiteral("result")) : QJsonValue(answer), error);
    });
}
