#include "backend/SharingBackendService.h"

#include "sharing/MailAddress.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>
#include <QUuid>

namespace {

constexpr qint64 hourMs = 3600 * 1000;

const QString expiredText = QStringLiteral("This share has expired and is no longer available.");
const QString goneText =
    QStringLiteral("Items have already been downloaded or were destructed and are not available anymore.");
const QString notReceiverText = QStringLiteral("This address is not a receiver of the share.");
const QString unknownShareText = QStringLiteral("This share does not exist.");
const QString tooManyText = QStringLiteral("Too many requests. Please try again later.");

BackendReply json(const QJsonObject& object, int status = 200) {
    return {status, "application/json", QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

BackendReply error(int status, const QString& text) {
    return json({{QStringLiteral("error"), text}}, status);
}

QString randomText(int length, const QString& alphabet) {
    QString out;
    for (int i = 0; i < length; ++i)
        out += alphabet.at(int(QRandomGenerator::system()->bounded(quint32(alphabet.size()))));
    return out;
}

QString newObjectId() {
    return randomText(10, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"));
}

QString newSecret() {
    return randomText(32, QStringLiteral("0123456789abcdef"));
}

bool isObjectId(const QString& text) {
    static const QRegularExpression form(QStringLiteral("\\A[A-Za-z0-9]{10}\\z"));
    return form.match(text).hasMatch();
}

bool isFileId(const QString& text) {
    static const QRegularExpression form(QStringLiteral("\\A[0-9a-f]{32}\\z"));
    return form.match(text).hasMatch();
}

bool isTemplateId(const QString& text) {
    static const QRegularExpression form(QStringLiteral("\\A[A-Za-z0-9]{10}\\z"));
    return form.match(text).hasMatch();
}

QString isoDate(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// A text field of the record: absent is empty; another type, or longer than `limit`, is refused.
bool readText(const QJsonObject& body, const QString& key, int limit, QString* out) {
    const QJsonValue value = body.value(key);
    if (value.isUndefined() || value.isNull()) {
        out->clear();
        return true;
    }
    if (!value.isString() || value.toString().size() > limit)
        return false;
    *out = value.toString();
    return true;
}

} // namespace

SharingBackendService::SharingBackendService(BackendOptions options)
    : options_(std::move(options)), outbox_(QDir(options_.dataDir).filePath(QStringLiteral("outbox"))),
      shareLimiter_(options_.sharesPerHour, hourMs), mailLimiter_(options_.mailsPerHour, hourMs),
      downloadLimiter_(options_.downloadsPerHour, hourMs) {}

bool SharingBackendService::open(QString* errorText) {
    QDir dir(options_.dataDir);
    if (!dir.mkpath(QStringLiteral("files")) || !dir.mkpath(QStringLiteral("outbox"))) {
        *errorText = QStringLiteral("cannot create the folders of %1").arg(options_.dataDir);
        return false;
    }
    if (!db_.open(dir.filePath(QStringLiteral("backend.sqlite")), errorText))
        return false;
    purgeExpired();
    return true;
}

void SharingBackendService::purgeExpired() {
    for (const BackendDatabase::Share& share : db_.sharesWithPackage())
        if (isExpired(share))
            QFile::remove(filePath(share.fileId));
}

qint64 SharingBackendService::nowMs() const {
    return QDateTime::currentMSecsSinceEpoch() + options_.clockOffsetSeconds * 1000;
}

QString SharingBackendService::filePath(const QString& fileId) const {
    return QDir(options_.dataDir).filePath(QStringLiteral("files/") + fileId);
}

BackendReply SharingBackendService::handle(const BackendRequest& request) {
    if (!options_.applicationId.isEmpty() &&
        (request.headers.value("x-quivern-application-id") != options_.applicationId.toUtf8() ||
         request.headers.value("x-quivern-client-key") != options_.clientKey.toUtf8()))
        return error(401, QStringLiteral("Unknown application."));

    const QStringList parts = request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const bool post = request.method == "POST";
    const bool get = request.method == "GET";
    if (post && parts == QStringList{QStringLiteral("files"), QStringLiteral("items.qvis")})
        return uploadFile(request);
    if (post && parts == QStringList{QStringLiteral("classes"), QStringLiteral("SenderRequest")})
        return createShare(request);
    if (get && parts.size() == 3 && parts[0] == QLatin1String("classes") && parts[1] == QLatin1String("SenderRequest"))
        return readShare(parts[2], request);
    if (get && parts.size() == 2 && parts[0] == QLatin1String("files"))
        return downloadFile(parts[1], request);
    if (post && parts.size() == 2 && parts[0] == QLatin1String("functions")) {
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parseError);
        if (parseError.error != QJsonParseError::NoError || !doc.isObject())
            return error(400, QStringLiteral("The parameters are not a JSON object."));
        const QJsonObject params = doc.object();
        if (parts[1] == QLatin1String("sendMailsToReceivers"))
            return sendMail(params, request);
        if (parts[1] == QLatin1String("isReceiverValid"))
            return isReceiverValid(params);
        if (parts[1] == QLatin1String("confirmImport"))
            return confirmImport(params);
    }
    return error(404, QStringLiteral("No such service."));
}

BackendReply SharingBackendService::uploadFile(const BackendRequest& request) {
    if (request.body.size() > options_.maxUploadBytes)
        return error(
            413, QStringLiteral("The items are larger than a share may hold (%1 bytes).").arg(options_.maxUploadBytes));
    if (request.body.isEmpty())
        return error(400, QStringLiteral("The package is empty."));
    if (!shareLimiter_.allow(QStringLiteral("upload ") + request.peer, nowMs()))
        return error(429, tooManyText);
    const QString id = newSecret();
    QSaveFile file(filePath(id));
    if (!file.open(QIODevice::WriteOnly) || file.write(request.body) != request.body.size() || !file.commit() ||
        !db_.addFile(id, request.body.size(), nowMs())) {
        QFile::remove(filePath(id));
        return error(500, QStringLiteral("The package could not be stored."));
    }
    return json({{QStringLiteral("__type"), QStringLiteral("File")},
                 {QStringLiteral("name"), QStringLiteral("items.qvis")},
                 {QStringLiteral("id"), id}});
}

BackendReply SharingBackendService::createShare(const BackendRequest& request) {
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QString invalid = QStringLiteral("The share record is not valid: %1.");

    const QJsonValue receiversValue = body.value(QStringLiteral("receiversMails"));
    if (!receiversValue.isArray())
        return error(400, invalid.arg(QStringLiteral("receiversMails")));
    QJsonArray receivers;
    for (const QJsonValue& value : receiversValue.toArray()) {
        if (!value.isString() || !MailAddress::isValid(value.toString()))
            return error(400, invalid.arg(QStringLiteral("receiversMails")));
        if (!receivers.contains(value))
            receivers.append(value);
    }
    if (receivers.isEmpty() || receivers.size() > options_.maxReceivers)
        return error(400, invalid.arg(QStringLiteral("receiversMails")));

    const QString salt = body.value(QStringLiteral("salt")).toString();
    if (salt.size() != 36 || QUuid::fromString(salt).isNull())
        return error(400, invalid.arg(QStringLiteral("salt")));

    const QJsonObject qvis = body.value(QStringLiteral("qvis")).toObject();
    const QString fileId = qvis.value(QStringLiteral("id")).toString();
    if (qvis.value(QStringLiteral("__type")).toString() != QLatin1String("File") || !isFileId(fileId) ||
        !db_.isFileFree(fileId))
        return error(400, invalid.arg(QStringLiteral("qvis")));

    const QJsonValue ttl = body.value(QStringLiteral("timeToLive"));
    const qint64 minutes = ttl.toInteger(-1);
    if (!ttl.isDouble() || minutes < 1 || minutes > options_.longestLifetimeMinutes)
        return error(400, invalid.arg(QStringLiteral("timeToLive")));
    const QJsonValue security = body.value(QStringLiteral("security"));
    if (!security.isDouble() || (security.toInteger(-1) != 0 && security.toInteger(-1) != 1))
        return error(400, invalid.arg(QStringLiteral("security")));

    QJsonObject fields{{QStringLiteral("receiversMails"), receivers},
                       {QStringLiteral("salt"), salt},
                       {QStringLiteral("autoDestruct"), body.value(QStringLiteral("autoDestruct")).toBool(true)},
                       {QStringLiteral("notifySender"), body.value(QStringLiteral("notifySender")).toBool(false)},
                       {QStringLiteral("security"), security.toInteger()},
                       {QStringLiteral("timeToLive"), minutes}};
    const struct {
        const char* key;
        int limit;
    } texts[] = {{"listOfItems", 2 * 1024 * 1024},
                 {"senderMail", 254},
                 {"senderName", 200},
                 {"senderMessage", 256 * 1024},
                 {"subject", 500},
                 {"displayLifetime", 100},
                 {"language", 10}};
    for (const auto& text : texts) {
        QString value;
        if (!readText(body, QString::fromLatin1(text.key), text.limit, &value))
            return error(400, invalid.arg(QString::fromLatin1(text.key)));
        fields.insert(QString::fromLatin1(text.key), value);
    }
    const QString language = fields.value(QStringLiteral("language")).toString();
    if (!language.isEmpty() && !isTemplateId(language))
        return error(400, invalid.arg(QStringLiteral("language")));

    if (!shareLimiter_.allow(QStringLiteral("share ") + request.peer, nowMs()))
        return error(429, tooManyText);

    BackendDatabase::Share share;
    share.createdAtMs = nowMs();
    share.fields = fields;
    share.senderToken = newSecret();
    share.fileId = fileId;
    for (int attempt = 0; attempt < 5; ++attempt) {
        share.id = newObjectId();
        if (db_.addShare(share))
            return json({{QStringLiteral("objectId"), share.id},
                         {QStringLiteral("createdAt"), isoDate(share.createdAtMs)},
                         {QStringLiteral("senderToken"), share.senderToken}},
                        201);
    }
    return error(500, QStringLiteral("The share could not be recorded."));
}

std::optional<BackendDatabase::Share> SharingBackendService::shareForReceiver(const QString& id, const QString& mail,
                                                                              BackendReply* refusal) const {
    const std::optional<BackendDatabase::Share> share = isObjectId(id) ? db_.share(id) : std::nullopt;
    if (!share) {
        *refusal = error(404, unknownShareText);
        return std::nullopt;
    }
    if (!share->fields.value(QStringLiteral("receiversMails")).toArray().contains(mail)) {
        *refusal = error(403, notReceiverText);
        return std::nullopt;
    }
    return share;
}

bool SharingBackendService::isExpired(const BackendDatabase::Share& share) const {
    const qint64 minutes =
        std::min(share.fields.value(QStringLiteral("timeToLive")).toInteger(), options_.longestLifetimeMinutes);
    return nowMs() >= share.createdAtMs + minutes * 60 * 1000;
}

BackendReply SharingBackendService::readShare(const QString& id, const BackendRequest& request) {
    BackendReply refusal;
    const QString mail = request.query.queryItemValue(QStringLiteral("mail"), QUrl::FullyDecoded);
    const auto share = shareForReceiver(id, mail, &refusal);
    if (!share)
        return refusal;
    // A receiver sees what the import needs, not the other receivers nor the mail body.
    QJsonObject out;
    for (const char* key : {"salt", "autoDestruct", "senderMail", "senderName", "security", "timeToLive",
                            "displayLifetime", "subject", "notifySender"})
        out.insert(QString::fromLatin1(key), share->fields.value(QString::fromLatin1(key)));
    out.insert(QStringLiteral("objectId"), share->id);
    out.insert(QStringLiteral("createdAt"), isoDate(share->createdAtMs));
    out.insert(QStringLiteral("alreadyImported"), db_.importers(share->id).contains(mail));
    if (share->destroyed || share->fileId.isEmpty())
        out.insert(QStringLiteral("qvis"), QJsonValue::Null);
    else
        out.insert(QStringLiteral("qvis"), QJsonObject{{QStringLiteral("__type"), QStringLiteral("File")},
                                                       {QStringLiteral("name"), QStringLiteral("items.qvis")},
                                                       {QStringLiteral("id"), share->fileId}});
    return json(out);
}

BackendReply SharingBackendService::downloadFile(const QString& fileId, const BackendRequest& request) {
    BackendReply refusal;
    const QString mail = request.query.queryItemValue(QStringLiteral("mail"), QUrl::FullyDecoded);
    const auto share =
        shareForReceiver(request.query.queryItemValue(QStringLiteral("objectID"), QUrl::FullyDecoded), mail, &refusal);
    if (!share)
        return refusal;
    if (share->destroyed || share->fileId.isEmpty())
        return error(410, goneText);
    if (share->fileId != fileId)
        return error(404, QStringLiteral("No such file."));
    if (isExpired(*share))
        return error(410, expiredText);
    // Each download is a chance to try access keys offline: a receiver gets a few per hour.
    if (!downloadLimiter_.allow(share->id + QLatin1Char(' ') + mail, nowMs()))
        return error(429, tooManyText);
    QFile file(filePath(fileId));
    if (!file.open(QIODevice::ReadOnly))
        return error(410, goneText);
    return {200, "application/octet-stream", file.readAll()};
}

BackendReply SharingBackendService::sendMail(const QJsonObject& params, const BackendRequest& request) {
    const QString id = params.value(QStringLiteral("objectID")).toString();
    const QString mail = params.value(QStringLiteral("mail")).toString();
    BackendReply refusal;
    const auto share = shareForReceiver(id, mail, &refusal);
    if (!share)
        return refusal;
    if (request.headers.value("x-quivern-sender-token") != share->senderToken.toUtf8())
        return error(403, QStringLiteral("Only the sender of a share may have it announced."));
    if (isExpired(*share))
        return error(410, expiredText);
    if (!mailLimiter_.allow(request.peer, nowMs()))
        return error(429, tooManyText);
    if (!db_.recordMail(share->id, mail, nowMs()))
        return error(409, QStringLiteral("A mail has already been sent to this address for this share."));

    const QJsonObject& f = share->fields;
    QString html = f.value(QStringLiteral("senderMessage")).toString();
    html.replace(QStringLiteral("<objectId>"), share->id);
    html.replace(QStringLiteral("<mail>"), QString::fromLatin1(QUrl::toPercentEncoding(mail)));
    const QString templateId = f.value(QStringLiteral("language")).toString();
    QFile templateFile(QDir(options_.dataDir).filePath(QStringLiteral("templates/%1.html").arg(templateId)));
    if (!templateId.isEmpty() && templateFile.open(QIODevice::ReadOnly))
        html = QString::fromUtf8(templateFile.readAll()).replace(QStringLiteral("{{message}}"), html);

    MailOutbox::Mail out;
    out.from = options_.mailFrom;
    out.to = mail;
    const QString senderMail = f.value(QStringLiteral("senderMail")).toString();
    if (MailAddress::isValid(senderMail))
        out.replyTo = senderMail;
    out.subject = f.value(QStringLiteral("subject")).toString();
    out.html = html;
    out.inlineJpeg = QByteArray::fromBase64(f.value(QStringLiteral("listOfItems")).toString().toLatin1());
    out.templateId = templateId;
    if (outbox_.write(out, QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::UTC), share->id).isEmpty()) {
        db_.forgetMail(share->id, mail);
        return error(500, QStringLiteral("The mail could not be sent."));
    }
    return json({{QStringLiteral("result"), QStringLiteral("sent")}});
}

BackendReply SharingBackendService::isReceiverValid(const QJsonObject& params) {
    BackendReply refusal;
    const auto share = shareForReceiver(params.value(QStringLiteral("objectID")).toString(),
                                        params.value(QStringLiteral("mail")).toString(), &refusal);
    if (!share)
        return refusal;
    if (share->destroyed)
        return error(410, goneText);
    if (isExpired(*share))
        return error(410, expiredText);
    return json({{QStringLiteral("result"), true}});
}

BackendReply SharingBackendService::confirmImport(const QJsonObject& params) {
    const QString mail = params.value(QStringLiteral("mail")).toString();
    BackendReply refusal;
    const auto share = shareForReceiver(params.value(QStringLiteral("objectID")).toString(), mail, &refusal);
    if (!share)
        return refusal;
    if (!db_.recordImport(share->id, mail, nowMs()))
        return error(500, QStringLiteral("The import could not be recorded."));
    bool destroyed = share->destroyed;
    if (!destroyed && share->fields.value(QStringLiteral("autoDestruct")).toBool()) {
        const QStringList importers = db_.importers(share->id);
        bool all = true;
        for (const QJsonValue& receiver : share->fields.value(QStringLiteral("receiversMails")).toArray())
            all = all && importers.contains(receiver.toString());
        if (all && db_.markDestroyed(share->id)) {
            QFile::remove(filePath(share->fileId));
            destroyed = true;
        }
    }
    return json({{QStringLiteral("result"), QJsonObject{{QStringLiteral("destroyed"), destroyed}}}});
}
