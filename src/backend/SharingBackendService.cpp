/*
 * Serves the sharing API: handle picks a method by path, and that method works on the database,
 * the files folder and the mail outbox. A share passes through uploadFile, createShare and
 * sendMail on the sender's side, then readShare or isReceiverValid, downloadFile and confirmImport
 * on the receiver's. Methods that name a receiver start with shareForReceiver, which charges a
 * lookup and checks the address; refuseProof then tests the proof of the access key where one is
 * needed. open must succeed before any request is handled, as it opens the database and restores
 * the limiters. Their counts live in memory and reach the database through saveLimits.
 */
#include "backend/SharingBackendService.h"

#include "backend/ShareMail.h"
#include "sharing/MailAddress.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUuid>

#include <cstdio>

namespace {

constexpr qint64 hourMs = 3600 * 1000;

const QString expiredText = QStringLiteral("This share has expired and is no longer available.");
const QString goneText =
    QStringLiteral("Items have already been downloaded or were destructed and are not available anymore.");
// An unknown share and an address that is not its receiver are answered alike: the answer tells neither.
const QString notYoursText = QStringLiteral("This share does not exist or is not addressed to you.");
const QString proofMissingText = QStringLiteral("The access key of the share is needed.");
const QString destroyedByGuessesText = QStringLiteral("The share was destroyed after too many wrong access keys.");
const QByteArray proofHeader = "x-quivern-share-proof";
const QString tooManyText = QStringLiteral("Too many requests. Please try again later.");

BackendReply json(const QJsonObject& object, int status = 200) {
    BackendReply reply;
    reply.status = status;
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

BackendReply error(int status, const QString& text) {
    return json({{QStringLiteral("error"), text}}, status);
}

// Draws each character evenly from the system's random source. The alphabet must not be empty.
QString randomText(int length, const QString& alphabet) {
    QString out;
    for (int i = 0; i < length; ++i)
        out += alphabet.at(int(QRandomGenerator::system()->bounded(quint32(alphabet.size()))));
    return out;
}

// Ten characters out of 62 give about 8.4e17 ids; isObjectId must accept exactly this form.
QString newObjectId() {
    return randomText(10, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"));
}

// 32 hex digits are 128 random bits. Used for file ids, whose form isFileId checks, and for sender
// tokens.
QString newSecret() {
    return randomText(32, QStringLiteral("0123456789abcdef"));
}

// \A and \z hold for the whole text, while "$" would also accept a trailing line break.
bool isObjectId(const QString& text) {
    static const QRegularExpression form(QStringLiteral("\\A[A-Za-z0-9]{10}\\z"));
    return form.match(text).hasMatch();
}

bool isFileId(const QString& text) {
    static const QRegularExpression form(QStringLiteral("\\A[0-9a-f]{32}\\z"));
    return form.match(text).hasMatch();
}

// The id becomes part of a file name in sendMail; letters and digits alone cannot lead out of the
// template folder.
bool isTemplateId(const QString& text) {
    static const QRegularExpression form(QStringLiteral("\\A[A-Za-z0-9]{10}\\z"));
    return form.match(text).hasMatch();
}

// A proof or verifier: 32 bytes, hex.
bool isProof(const QString& text) {
    static const QRegularExpression form(QStringLiteral("\\A[0-9a-f]{64}\\z"));
    return form.match(text).hasMatch();
}

QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Compares without stopping at the first difference.
bool sameText(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return false;
    unsigned diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= unsigned(a.at(i).unicode() ^ b.at(i).unicode());
    return diff == 0;
}

// handle answers 501 to a method outside this list; a listed one that does not fit its path gets
// 405 or 404.
const QStringList knownMethods = {QStringLiteral("GET"),     QStringLiteral("HEAD"),   QStringLiteral("POST"),
                                  QStringLiteral("PUT"),     QStringLiteral("DELETE"), QStringLiteral("CONNECT"),
                                  QStringLiteral("OPTIONS"), QStringLiteral("TRACE"),  QStringLiteral("PATCH")};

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
    // Length is counted in UTF-16 units. On refusal `out` keeps its old value.
    if (!value.isString() || value.toString().size() > limit)
        return false;
    *out = value.toString();
    return true;
}

} // namespace

// The other members are built from options_, so the class has to declare it before them.
SharingBackendService::SharingBackendService(BackendOptions options)
    : options_(std::move(options)), outbox_(QDir(options_.dataDir).filePath(QStringLiteral("outbox"))),
      shareLimiter_(options_.sharesPerHour, hourMs), mailLimiter_(options_.mailsPerHour, hourMs),
      downloadLimiter_(options_.downloadsPerHour, hourMs), lookupLimiter_(options_.lookupsPerHour, hourMs),
      shareLookupLimiter_(options_.lookupsPerSharePerHour, hourMs),
      receiverMailLimiter_(options_.mailsPerReceiverPerDay, 24 * hourMs),
      totalMailLimiter_(options_.mailsTotalPerHour, hourMs) {}

// The steps depend on each other: the database needs its folder, the limiters need the database,
// and purge needs both. On failure errorText is set and the service must not be used.
bool SharingBackendService::open(QString* errorText) {
    QDir dir(options_.dataDir);
    if (!dir.mkpath(QStringLiteral("files")) || !dir.mkpath(QStringLiteral("outbox")) ||
        !dir.mkpath(QStringLiteral("spool"))) {
        *errorText = QStringLiteral("cannot create the folders of %1").arg(options_.dataDir);
        return false;
    }
    // The folder and all it holds belong to the server's user alone, also when an older server made them.
    constexpr auto folderMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    constexpr auto fileMode = QFile::ReadOwner | QFile::WriteOwner;
    bool modesSet = QFile::setPermissions(options_.dataDir, folderMode);
    // Symbolic links are skipped, because setting permissions on a link changes its target, which
    // may lie outside the folder.
    QDirIterator it(options_.dataDir, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        // setPermissions stands on the left of && so that it still runs for the remaining entries
        // after one has failed.
        modesSet = QFile::setPermissions(entry.filePath(), entry.isDir() ? folderMode : fileMode) && modesSet;
    }
    if (!modesSet) {
        *errorText = QStringLiteral("cannot make %1 private to the server's user").arg(options_.dataDir);
        return false;
    }
    if (!db_.open(dir.filePath(QStringLiteral("backend.sqlite")), errorText))
        return false;
    for (const auto& [name, limiter] : limiters())
        limiter->restore(db_.limiterEvents(name));
    purge();
    return true;
}

// Runs before the body is read. The quota is only looked at here; uploadFile counts the upload
// once it has arrived.
BackendHttpServer::Admission SharingBackendService::admit(const BackendRequest& head) const {
    BackendHttpServer::Admission admission;
    admission.upload = head.method == "POST" && head.path == QLatin1String("/files/items.qvis");
    if (!isKnownApplication(head))
        admission.refusal = error(401, QStringLiteral("Unknown application."));
    else if (admission.upload && !shareLimiter_.wouldAllow(QStringLiteral("upload ") + clientOf(head), nowMs()))
        admission.refusal = error(429, tooManyText);
    return admission;
}

// With no application id configured every request passes; otherwise both headers must match
// exactly.
bool SharingBackendService::isKnownApplication(const BackendRequest& request) const {
    return options_.applicationId.isEmpty() ||
           (request.headers.value("x-quivern-application-id") == options_.applicationId.toUtf8() &&
            request.headers.value("x-quivern-client-key") == options_.clientKey.toUtf8());
}

QString SharingBackendService::spoolDir() const {
    return QDir(options_.dataDir).filePath(QStringLiteral("spool"));
}

// Deletes what has outlived its time: packages, records, mails, spooled uploads and limiter
// events. The database answers the ids of the rows it dropped, and the files are removed
// afterwards.
void SharingBackendService::purge() {
    const qint64 now = nowMs();
    for (const BackendDatabase::Share& share : db_.sharesWithPackage())
        if (isExpired(share))
            QFile::remove(filePath(share.fileId));
    for (const QString& id : db_.takeOrphanFiles(now - options_.orphanUploadMinutes * 60 * 1000))
        QFile::remove(filePath(id));
    // With the defaults this is 10080 minutes plus 30 days, 37 days in all. isExpired caps each
    // lifetime at the same longest value, so a share this old expired at least the grace period
    // ago.
    const qint64 recordsBefore =
        now - (options_.longestLifetimeMinutes * 60 + options_.recordGraceDays * 24 * 3600) * 1000;
    for (const QString& id : db_.takeSharesCreatedBefore(recordsBefore))
        QFile::remove(filePath(id));
    // Outbox mails the relay has had days to take, and uploads a crash left half-written.
    const auto removeOlder = [](const QString& folder, qint64 beforeMs) {
        for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files))
            if (entry.lastModified().toMSecsSinceEpoch() < beforeMs)
                QFile::remove(entry.filePath());
    };
    removeOlder(QDir(options_.dataDir).filePath(QStringLiteral("outbox")), now - options_.outboxKeepDays * 24 * hourMs);
    removeOlder(spoolDir(), now - options_.orphanUploadMinutes * 60 * 1000);
    for (const auto& [name, limiter] : limiters())
        limiter->forgetOlderThan(now);
}

// Answers the text under which a client is counted by the limiters. The forwarded header is read
// only when the connection comes from the configured proxy; an entry that is no address leaves the
// proxy's own.
QString SharingBackendService::clientOf(const BackendRequest& request) const {
    QHostAddress address(request.peer);
    if (!options_.trustedProxy.isEmpty() && address.isEqual(QHostAddress(options_.trustedProxy))) {
        // Only the last entry is the proxy's own: earlier ones are whatever the client sent.
        const QByteArray forwarded = request.headers.value("x-forwarded-for").split(',').last().trimmed();
        const QHostAddress client(QString::fromLatin1(forwarded));
        if (!client.isNull())
            address = client;
    }
    bool mapped = false;
    // `mapped` is true for a plain IPv4 address as well as for one wrapped in IPv6, so both forms
    // of one client share a count.
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        return QHostAddress(v4).toString();
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        // One client commonly owns a whole /64: it is one client for the limits.
        Q_IPV6ADDR bytes = address.toIPv6Address();
        // Clears the lower 64 bits, so that all addresses of one network give the same text.
        for (int i = 8; i < 16; ++i)
            bytes[i] = 0;
        return QHostAddress(bytes).toString() + QStringLiteral("/64");
    }
    return address.toString();
}

// The names are the keys under which the events are stored: renaming one loses its saved counts,
// and a limiter left out here is neither saved, restored nor trimmed.
QList<std::pair<QString, RateLimiter*>> SharingBackendService::limiters() {
    return {{QStringLiteral("shares"), &shareLimiter_},
            {QStringLiteral("mails"), &mailLimiter_},
            {QStringLiteral("downloads"), &downloadLimiter_},
            {QStringLiteral("lookups"), &lookupLimiter_},
            {QStringLiteral("share lookups"), &shareLookupLimiter_},
            {QStringLiteral("receiver mails"), &receiverMailLimiter_},
            {QStringLiteral("all mails"), &totalMailLimiter_}};
}

// A failure is only reported; the remaining limiters are still saved, and the counts in memory
// stay valid.
void SharingBackendService::saveLimits() {
    for (const auto& [name, limiter] : limiters())
        if (!db_.saveLimiter(name, limiter->events()))
            std::fprintf(stderr, "quivern-backend: the rate limits could not be saved\n");
}

// Expiry, quotas and creation times must all use this clock, or the configured offset would apply
// to some of them and not to others.
qint64 SharingBackendService::nowMs() const {
    return QDateTime::currentMSecsSinceEpoch() + options_.clockOffsetSeconds * 1000;
}

QString SharingBackendService::filePath(const QString& fileId) const {
    return QDir(options_.dataDir).filePath(QStringLiteral("files/") + fileId);
}

// Checks run from general to specific: application, method name, path, then the method allowed on
// that path. Empty path parts are ignored, so "/files//x" is routed like "/files/x".
BackendReply SharingBackendService::handle(const BackendRequest& request) {
    if (!isKnownApplication(request))
        return error(401, QStringLiteral("Unknown application."));

    if (!knownMethods.contains(QString::fromLatin1(request.method)))
        return error(501, QStringLiteral("This method is not known here."));
    const QStringList parts = request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const bool post = request.method == "POST";
    const bool get = request.method == "GET";
    const bool upload = parts == QStringList{QStringLiteral("files"), QStringLiteral("items.qvis")};
    const bool create = parts == QStringList{QStringLiteral("classes"), QStringLiteral("SenderRequest")};
    const bool record =
        parts.size() == 3 && parts[0] == QLatin1String("classes") && parts[1] == QLatin1String("SenderRequest");
    // The upload path also has two parts and starts with "files", so it has to be excluded here.
    const bool file = !upload && parts.size() == 2 && parts[0] == QLatin1String("files");
    const bool function = parts.size() == 2 && parts[0] == QLatin1String("functions");
    if ((upload || create || function) && !post) {
        BackendReply reply = error(405, QStringLiteral("This method is not allowed here."));
        reply.headers.append(std::pair<QByteArray, QByteArray>("Allow", "POST"));
        return reply;
    }
    // Only GET passes; HEAD is a known method but gets 405 here too.
    if ((record || file) && !get) {
        BackendReply reply = error(405, QStringLiteral("This method is not allowed here."));
        reply.headers.append(std::pair<QByteArray, QByteArray>("Allow", "GET"));
        return reply;
    }
    if (upload)
        return uploadFile(request);
    if (create)
        return createShare(request);
    if (record)
        return readShare(parts[2], request);
    if (file)
        return downloadFile(parts[1], request);
    if (function) {
        // The body is parsed before the function's name is compared, so an unknown function with a
        // broken body gets 400, not 404.
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parseError);
        if (parseError.error != QJsonParseError::NoError || !doc.isObject())
            return error(400, QStringLiteral("The parameters are not a JSON object."));
        const QJsonObject params = doc.object();
        if (parts[1] == QLatin1String("sendMailsToReceivers"))
            return sendMail(params, request);
        if (parts[1] == QLatin1String("isReceiverValid"))
            return isReceiverValid(params, request);
        if (parts[1] == QLatin1String("confirmImport"))
            return confirmImport(params, request);
    }
    return error(404, QStringLiteral("No such service."));
}

BackendReply SharingBackendService::uploadFile(const BackendRequest& request) {
    // The HTTP side wrote the body to a file as it arrived and refused one over the cap before reading it.
    const qint64 size = request.bodyFile.isEmpty() ? -1 : QFileInfo(request.bodyFile).size();
    if (size > options_.maxUploadBytes)
        return error(
            413, QStringLiteral("The items are larger than a share may hold (%1 bytes).").arg(options_.maxUploadBytes));
    // The size is -1 when the body was not spooled. That happens when the path is routed here but
    // differs from the one admit compares, such as "/files//items.qvis".
    if (size <= 0)
        return error(400, QStringLiteral("The package is empty."));
    // Uploads and shares use one limiter under different prefixes, so each has its own count: with
    // the default of 60, a client may make 60 uploads and 60 shares an hour.
    if (!shareLimiter_.allow(QStringLiteral("upload ") + clientOf(request), nowMs()))
        return error(429, tooManyText);
    const QString id = newSecret();
    // The file is moved before its row is written. If the row fails, the moved file is deleted
    // again, since no record would lead to it; if the move failed, there is nothing at that name
    // to delete.
    if (!QFile::rename(request.bodyFile, filePath(id)) || !db_.addFile(id, size, nowMs())) {
        QFile::remove(filePath(id));
        return error(500, QStringLiteral("The package could not be stored."));
    }
    return json({{QStringLiteral("__type"), QStringLiteral("File")},
                 {QStringLiteral("name"), QStringLiteral("items.qvis")},
                 {QStringLiteral("id"), id}});
}

// Checks each field, copies the accepted ones into a new record and answers the share's id with
// the sender's token. A body that is no JSON object reads as an empty one and fails at the first
// check.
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
        // Duplicates are dropped before the limit is tested: 51 entries with one repeated count as
        // 50. The comparison is exact, so addresses differing in case stay separate.
        if (!receivers.contains(value))
            receivers.append(value);
    }
    if (receivers.isEmpty() || receivers.size() > options_.maxReceivers)
        return error(400, invalid.arg(QStringLiteral("receiversMails")));

    const QString salt = body.value(QStringLiteral("salt")).toString();
    // QUuid also accepts the form in braces, which has 38 characters; the length check leaves only
    // the plain one. The all-zero id is refused as well.
    if (salt.size() != 36 || QUuid::fromString(salt).isNull())
        return error(400, invalid.arg(QStringLiteral("salt")));

    const QString verifier = body.value(QStringLiteral("verifier")).toString();
    if (!isProof(verifier))
        return error(400, invalid.arg(QStringLiteral("verifier")));

    const QJsonObject qvis = body.value(QStringLiteral("qvis")).toObject();
    const QString fileId = qvis.value(QStringLiteral("id")).toString();
    // isFileFree keeps one package from belonging to two shares, where destroying one would take
    // the file from the other.
    if (qvis.value(QStringLiteral("__type")).toString() != QLatin1String("File") || !isFileId(fileId) ||
        !db_.isFileFree(fileId))
        return error(400, invalid.arg(QStringLiteral("qvis")));

    const QJsonValue ttl = body.value(QStringLiteral("timeToLive"));
    // A number with a fraction yields the default: 1.5 gives -1 and is refused by the range check.
    const qint64 minutes = ttl.toInteger(-1);
    if (!ttl.isDouble() || minutes < 1 || minutes > options_.longestLifetimeMinutes)
        return error(400, invalid.arg(QStringLiteral("timeToLive")));
    const QJsonValue security = body.value(QStringLiteral("security"));
    if (!security.isDouble() || (security.toInteger(-1) != 0 && security.toInteger(-1) != 1))
        return error(400, invalid.arg(QStringLiteral("security")));

    // Only known names are copied, so extra keys sent by a client never reach the record. A
    // missing or non-boolean autoDestruct counts as true, a missing notifySender as false.
    QJsonObject fields{{QStringLiteral("receiversMails"), receivers},
                       {QStringLiteral("salt"), salt},
                       {QStringLiteral("autoDestruct"), body.value(QStringLiteral("autoDestruct")).toBool(true)},
                       {QStringLiteral("notifySender"), body.value(QStringLiteral("notifySender")).toBool(false)},
                       {QStringLiteral("security"), security.toInteger()},
                       {QStringLiteral("timeToLive"), minutes}};
    // A missing text is stored as an empty one; a wrong type or an overlong text refuses the whole
    // share, with the field's name in the answer.
    const struct {
        const char* key;
        int limit;
    } texts[] = {{"listOfItems", 2 * 1024 * 1024},
                 {"senderMail", 254},
                 {"senderName", 200},
                 {"senderMessage", 10000},
                 {"subject", 500},
                 {"displayLifetime", 100},
                 {"language", 10}};
    for (const auto& text : texts) {
        QString value;
        if (!readText(body, QString::fromLatin1(text.key), text.limit, &value))
            return error(400, invalid.arg(QString::fromLatin1(text.key)));
        fields.insert(QString::fromLatin1(text.key), value);
    }
    // The mail carries the key only at security level 0; the server keeps it until the mails are written.
    if (security.toInteger() == 0) {
        static const QRegularExpression sixDigits(QStringLiteral("\\A[0-9]{6}\\z"));
        const QString key = body.value(QStringLiteral("accessKey")).toString();
        if (!sixDigits.match(key).hasMatch())
            return error(400, invalid.arg(QStringLiteral("accessKey")));
        fields.insert(QStringLiteral("accessKey"), key);
    }
    // Checked here because sendMail later builds a template file name from the stored value. Empty
    // means the built-in template.
    const QString language = fields.value(QStringLiteral("language")).toString();
    if (!language.isEmpty() && !isTemplateId(language))
        return error(400, invalid.arg(QStringLiteral("language")));

    // Counted after all checks, so a record refused as invalid costs nothing of the quota.
    if (!shareLimiter_.allow(QStringLiteral("share ") + clientOf(request), nowMs()))
        return error(429, tooManyText);

    BackendDatabase::Share share;
    share.createdAtMs = nowMs();
    share.fields = fields;
    // The plain token leaves the server in this answer alone; the record holds its hash, so a lost
    // token cannot be read back.
    const QString senderToken = newSecret();
    share.senderTokenHash = sha256(senderToken.toLatin1());
    share.proofHash = sha256(verifier.toLatin1());
    share.fileId = fileId;
    // A new id is drawn for each try, in case the last one was taken. A failure with another cause
    // also uses up the five tries and ends in 500.
    for (int attempt = 0; attempt < 5; ++attempt) {
        share.id = newObjectId();
        if (db_.addShare(share))
            return json({{QStringLiteral("objectId"), share.id},
                         {QStringLiteral("createdAt"), isoDate(share.createdAtMs)},
                         {QStringLiteral("senderToken"), senderToken}},
                        201);
    }
    return error(500, QStringLiteral("The share could not be recorded."));
}

// Fills `refusal` exactly when it answers nothing. Every call costs one lookup, also a successful
// one: announcing a share to 50 receivers takes 50 of its 200 per hour. Text that is not an id is
// not counted per share, so made-up ids of any form cannot fill that table.
std::optional<BackendDatabase::Share> SharingBackendService::shareForReceiver(const QString& id, const QString& mail,
                                                                              const BackendRequest& request,
                                                                              BackendReply* refusal) {
    // Guessing ids or addresses costs a lookup each, per client and per share.
    if (!lookupLimiter_.allow(clientOf(request), nowMs()) ||
        (isObjectId(id) && !shareLookupLimiter_.allow(id, nowMs()))) {
        *refusal = error(429, tooManyText);
        return std::nullopt;
    }
    // The address must equal the stored one character for character, including case.
    const std::optional<BackendDatabase::Share> share = isObjectId(id) ? db_.share(id) : std::nullopt;
    if (!share || !share->fields.value(QStringLiteral("receiversMails")).toArray().contains(mail)) {
        *refusal = error(404, notYoursText);
        return std::nullopt;
    }
    return share;
}

// Answers nothing when the request may go on, otherwise the refusal to send. A client sends the
// verifier itself as proof, and its hash is compared with the stored one.
std::optional<BackendReply> SharingBackendService::refuseProof(const BackendDatabase::Share& share,
                                                               const BackendRequest& request) {
    if (share.proofHash.isEmpty())
        return std::nullopt; // a share recorded before proofs existed
    // Tested before the proof, so that no more tries are counted on a share that is already gone.
    if (share.destroyed)
        return error(410, goneText);
    const QString proof = QString::fromLatin1(request.headers.value(proofHeader));
    // A missing or malformed proof costs no try; only a well-formed wrong one is counted.
    // Upper-case hex counts as malformed.
    if (!isProof(proof))
        return error(403, proofMissingText);
    if (sameText(sha256(proof.toLatin1()), share.proofHash))
        return std::nullopt;
    // The count belongs to the share, not to a receiver, so all its receivers use up the same
    // tries. If it cannot be stored the request fails, as guesses would otherwise be free.
    const int wrong = db_.addWrongProof(share.id);
    if (wrong < 0)
        return error(500, QStringLiteral("The share could not be checked."));
    // With 10 allowed, the ninth wrong proof leaves 1 and the tenth leaves 0, which destroys the
    // share.
    const int left = options_.wrongProofsAllowed - wrong;
    if (left <= 0) {
        // Ten wrong keys in a row are a guess, not a typo: the package goes before it can be found.
        destroy(share);
        return error(410, destroyedByGuessesText);
    }
    QJsonObject answer{
        {QStringLiteral("error"), left == 1 ? QStringLiteral("The access key is wrong. 1 try is left.")
                                            : QStringLiteral("The access key is wrong. %1 tries are left.").arg(left)},
        {QStringLiteral("triesLeft"), left}};
    return json(answer, 403);
}

// The record is marked first and the file removed only if that worked, so a record still offering
// its package keeps its file. `share` is a copy read earlier, so its fileId is still known after
// the row was changed.
void SharingBackendService::destroy(const BackendDatabase::Share& share) {
    if (db_.markDestroyed(share.id) && !share.fileId.isEmpty())
        QFile::remove(filePath(share.fileId));
}

// The share is expired from the exact end on: 60 minutes after creation means at 3600000 ms, not
// one later. Because of the cap, lowering the longest lifetime also shortens shares that already
// exist.
bool SharingBackendService::isExpired(const BackendDatabase::Share& share) const {
    const qint64 minutes =
        std::min(share.fields.value(QStringLiteral("timeToLive")).toInteger(), options_.longestLifetimeMinutes);
    return nowMs() >= share.createdAtMs + minutes * 60 * 1000;
}

QJsonObject SharingBackendService::receiverView(const BackendDatabase::Share& share, const QString& mail) const {
    // A receiver sees what the import needs, not the other receivers nor the mail body.
    QJsonObject out;
    // A field the record lacks has an undefined value, and inserting that leaves the key out of
    // the answer.
    for (const char* key : {"salt", "autoDestruct", "senderMail", "senderName", "security", "timeToLive",
                            "displayLifetime", "subject", "notifySender"})
        out.insert(QString::fromLatin1(key), share.fields.value(QString::fromLatin1(key)));
    out.insert(QStringLiteral("objectId"), share.id);
    out.insert(QStringLiteral("createdAt"), isoDate(share.createdAtMs));
    out.insert(QStringLiteral("alreadyImported"), db_.importers(share.id).contains(mail));
    if (share.destroyed || share.fileId.isEmpty())
        out.insert(QStringLiteral("qvis"), QJsonValue::Null);
    else
        out.insert(QStringLiteral("qvis"), QJsonObject{{QStringLiteral("__type"), QStringLiteral("File")},
                                                       {QStringLiteral("name"), QStringLiteral("items.qvis")},
                                                       {QStringLiteral("id"), share.fileId}});
    return out;
}

// Has two answers: a short one without the proof header, and the receiver's full view once the
// proof has been accepted. A header that is present but empty counts as a proof and is refused.
BackendReply SharingBackendService::readShare(const QString& id, const BackendRequest& request) {
    BackendReply refusal;
    const QString mail = request.query.value(QStringLiteral("mail"));
    const auto share = shareForReceiver(id, mail, request, &refusal);
    if (!share)
        return refusal;
    if (!request.headers.contains(proofHeader)) {
        // Without the key's proof: what a proof is made from, whether there is still a package, and what the mail
        // itself shows (who shares, for how long, whether the key comes another way), so the receiver's window
        // can say so before the key is typed. Nothing a forwarded mail does not already tell.
        const bool gone = share->destroyed || share->fileId.isEmpty();
        // The file's id is left out here; receiverView gives it only after the proof.
        QJsonObject out{
            {QStringLiteral("objectId"), share->id},
            {QStringLiteral("createdAt"), isoDate(share->createdAtMs)},
            {QStringLiteral("qvis"), gone ? QJsonValue(QJsonValue::Null)
                                          : QJsonObject{{QStringLiteral("__type"), QStringLiteral("File")},
                                                        {QStringLiteral("name"), QStringLiteral("items.qvis")}}}};
        for (const char* key : {"salt", "senderName", "security", "timeToLive", "displayLifetime"})
            out.insert(QString::fromLatin1(key), share->fields.value(QString::fromLatin1(key)));
        return json(out);
    }
    if (auto refused = refuseProof(*share, request))
        return *refused;
    return json(receiverView(*share, mail));
}

// The package's id alone is not enough: the query must name the share and one of its receivers,
// and the share must hold this very file.
BackendReply SharingBackendService::downloadFile(const QString& fileId, const BackendRequest& request) {
    BackendReply refusal;
    const QString mail = request.query.value(QStringLiteral("mail"));
    const auto share = shareForReceiver(request.query.value(QStringLiteral("objectID")), mail, request, &refusal);
    if (!share)
        return refusal;
    // The share's state is tested before the proof, so asking for a package that is gone or
    // expired costs no try of the key.
    if (share->destroyed || share->fileId.isEmpty())
        return error(410, goneText);
    if (share->fileId != fileId)
        return error(404, notYoursText);
    if (isExpired(*share))
        return error(410, expiredText);
    if (auto refused = refuseProof(*share, request))
        return *refused;
    // Counted per share and address after the proof, so wrong keys do not use up a receiver's
    // downloads. A share id holds no blank, so two different pairs cannot give the same key.
    if (!downloadLimiter_.allow(share->id + QLatin1Char(' ') + mail, nowMs()))
        return error(429, tooManyText);
    // The file may be missing although the record names it, since purge removes an expired package
    // without changing its record.
    if (!QFileInfo::exists(filePath(fileId)))
        return error(410, goneText);
    BackendReply reply;
    reply.contentType = "application/octet-stream";
    reply.filePath = filePath(fileId);
    return reply;
}

// Writes the announcement for one receiver; a client calls it once per address. The address is
// recorded before the mail is written, and each later refusal or failure up to the writing takes
// that record back so that the call can be repeated.
BackendReply SharingBackendService::sendMail(const QJsonObject& params, const BackendRequest& request) {
    const QString id = params.value(QStringLiteral("objectID")).toString();
    const QString mail = params.value(QStringLiteral("mail")).toString();
    BackendReply refusal;
    const auto share = shareForReceiver(id, mail, request, &refusal);
    if (!share)
        return refusal;
    // The receiver's address is no secret between receivers, so only the token given out by
    // createShare shows that the caller is the sender.
    if (!sameText(sha256(request.headers.value("x-quivern-sender-token")), share->senderTokenHash))
        return error(403, QStringLiteral("Only the sender of a share may have it announced."));
    if (share->destroyed)
        return error(410, goneText);
    if (isExpired(*share))
        return error(410, expiredText);
    if (!mailLimiter_.allow(clientOf(request), nowMs()))
        return error(429, tooManyText);
    // Recording first makes a second request for the same address fail here rather than write a
    // second mail.
    if (!db_.recordMail(share->id, mail, nowMs()))
        return error(409, QStringLiteral("A mail has already been sent to this address for this share."));

    // Beside the client's quota: a receiver is not flooded, and the server sends no more than its operator allows.
    if (!receiverMailLimiter_.allow(mail.toLower(), nowMs()) || !totalMailLimiter_.allow(QString(), nowMs())) {
        db_.forgetMail(share->id, mail);
        return error(429, tooManyText);
    }

    const QJsonObject& f = share->fields;
    const QString templateId = f.value(QStringLiteral("language")).toString();
    QString templateHtml;
    // A template that cannot be opened leaves templateHtml empty, and the built-in one is used.
    QFile templateFile(QDir(options_.templateDir).filePath(QStringLiteral("%1.html").arg(templateId)));
    if (!templateId.isEmpty() && templateFile.open(QIODevice::ReadOnly))
        templateHtml = QString::fromUtf8(templateFile.readAll());
    ShareMail::Values values;
    values.message = f.value(QStringLiteral("senderMessage")).toString();
    values.senderName = f.value(QStringLiteral("senderName")).toString();
    values.lifetime = f.value(QStringLiteral("displayLifetime")).toString();
    values.objectId = share->id;
    values.receiver = mail;
    // Empty at security level 1, where createShare stores no key; the mail then says that the key
    // comes another way.
    values.accessKey = f.value(QStringLiteral("accessKey")).toString();
    const QString html = ShareMail::body(templateHtml, values);

    MailOutbox::Mail out;
    out.from = options_.mailFrom;
    out.to = mail;
    const QString senderMail = f.value(QStringLiteral("senderMail")).toString();
    // createShare checked only the length of this text, so it is tested here before it becomes a
    // header.
    if (MailAddress::isValid(senderMail))
        out.replyTo = senderMail;
    out.subject = ShareMail::subject(f.value(QStringLiteral("subject")).toString());
    out.html = html;
    // The record keeps the picture as base64 text; an empty one gives a mail without an image
    // part.
    out.inlineJpeg = QByteArray::fromBase64(f.value(QStringLiteral("listOfItems")).toString().toLatin1());
    out.templateId = templateId;
    // The share's id becomes part of the file name, so an outbox file can be traced to its share.
    if (outbox_.write(out, QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::UTC), share->id).isEmpty()) {
        db_.forgetMail(share->id, mail);
        return error(500, QStringLiteral("The mail could not be sent."));
    }
    // Once every receiver has their mail, nothing of the message nor of the key is kept.
    if (db_.mailCount(share->id) >= f.value(QStringLiteral("receiversMails")).toArray().size()) {
        // The address recorded above is included in the count, so with three receivers the third
        // mail gets here. `f` refers to the loaded record and stays unchanged.
        QJsonObject fields = f;
        fields.remove(QStringLiteral("senderMessage"));
        fields.remove(QStringLiteral("accessKey"));
        if (!db_.updateFields(share->id, fields))
            return error(500, QStringLiteral("The mail could not be sent."));
    }
    return json({{QStringLiteral("result"), QStringLiteral("sent")}});
}

// The result is either `true` or the record as an object, so a caller has to expect both types.
BackendReply SharingBackendService::isReceiverValid(const QJsonObject& params, const BackendRequest& request) {
    BackendReply refusal;
    const QString mail = params.value(QStringLiteral("mail")).toString();
    const auto share = shareForReceiver(params.value(QStringLiteral("objectID")).toString(), mail, request, &refusal);
    if (!share)
        return refusal;
    if (share->destroyed)
        return error(410, goneText);
    if (isExpired(*share))
        return error(410, expiredText);
    // Without a proof the answer is only whether the share may still be read (the receiver's window asks before
    // the key is typed); with one, the proof is checked and the record is the answer.
    if (!request.headers.contains(proofHeader))
        return json({{QStringLiteral("result"), true}});
    if (auto refused = refuseProof(*share, request))
        return *refused;
    return json({{QStringLiteral("result"), receiverView(*share, mail)}});
}

// Notes that a receiver has the items and, for a share with autoDestruct, destroys it once all
// have confirmed. Repeating a confirmation does no harm, as recordImport keeps one entry per
// address.
BackendReply SharingBackendService::confirmImport(const QJsonObject& params, const BackendRequest& request) {
    const QString mail = params.value(QStringLiteral("mail")).toString();
    BackendReply refusal;
    const auto share = shareForReceiver(params.value(QStringLiteral("objectID")).toString(), mail, request, &refusal);
    if (!share)
        return refusal;
    if (auto refused = refuseProof(*share, request))
        return *refused;
    if (!db_.recordImport(share->id, mail, nowMs()))
        return error(500, QStringLiteral("The import could not be recorded."));
    // True here only for a share without a proof hash; for the others refuseProof has already
    // answered 410.
    bool destroyed = share->destroyed;
    if (!destroyed && share->fields.value(QStringLiteral("autoDestruct")).toBool()) {
        // Read after recordImport, so the current receiver is included. With receivers A and B,
        // the call for A answers destroyed false and the later one for B true.
        const QStringList importers = db_.importers(share->id);
        bool all = true;
        for (const QJsonValue& receiver : share->fields.value(QStringLiteral("receiversMails")).toArray())
            all = all && importers.contains(receiver.toString());
        if (all) {
            destroy(*share);
            destroyed = true;
        }
    }
    return json({{QStringLiteral("result"), QJsonObject{{QStringLiteral("destroyed"), destroyed}}}});
}
