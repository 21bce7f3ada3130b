#pragma once

#include "backend/BackendDatabase.h"
#include "backend/BackendHttpServer.h"
#include "backend/BackendOptions.h"
#include "backend/BackendRequest.h"
#include "backend/MailOutbox.h"
#include "backend/RateLimiter.h"

#include <QJsonObject>

// The backend's rules, behind one entry point. The server, never the client, decides here: who may read a share,
// download its package and confirm an import (only its receivers, proving the access key), when it expires (its
// creation time plus its lifetime, at most a week), when it destroys itself (once every receiver has confirmed, or
// after too many wrong proofs of the key), that each receiver is mailed once, the rate limits and the size of a
// package.
//
// The access key is proved, never sent: at creation the sender gives a verifier derived from the key and the
// share's salt (the server keeps only its hash); a receiver sends the same derivation as the header
// "X-Quivern-Share-Proof". Wrong proofs are counted per share, so the key cannot be guessed through the server, and
// without the proof a link holder learns no more than the mail shows and the salt a proof is made from.
//
//   POST /files/items.qvis                      the package bytes → {"__type":"File","name","id"}
//   POST /classes/SenderRequest                 the share record and "verifier" → {"objectId","createdAt",
//                                               "senderToken"}
//   GET  /classes/SenderRequest/<id>?mail=M     without a proof: the salt, whether the package is still there and
//                                               what the mail shows; with one: the record as a receiver may see it
//   GET  /files/<fileId>?objectID=<id>&mail=M   the package (proof), for a receiver of a share still readable
//   POST /functions/sendMailsToReceivers        {"mail","objectID"} with the sender's token header
//   POST /functions/isReceiverValid             {"objectID","mail"}: an error once the share may not be read;
//                                               with a proof, the proof is checked and the answer is the record
//   POST /functions/confirmImport               {"objectID","mail"} (proof) → {"result":{"destroyed"}}
// Errors answer {"error": text} with a status of 4xx or 5xx; a wrong proof adds "triesLeft". An unknown share and
// an address that is not its receiver get the same answer.
class SharingBackendService {
public:
    explicit SharingBackendService(BackendOptions options);

    [[nodiscard]] bool open(QString* error);
    [[nodiscard]] BackendReply handle(const BackendRequest& request);
    // Housekeeping: deletes the packages of expired shares (their records stay for a grace period, so receivers
    // learn that they expired), uploads no share took, records past their grace period with their mails and
    // imports, old outbox mails and spooled uploads left by a crash.
    void purge();

    // Writes the rate limiters' counts to the database (on a schedule and at exit), so a restart keeps them.
    void saveLimits();

    // Judges a request from its line and headers, before its body is read: an unknown application or a client
    // over its upload quota is refused at once; an upload is written to a file in `spoolDir()` as it arrives.
    [[nodiscard]] BackendHttpServer::Admission admit(const BackendRequest& head) const;
    [[nodiscard]] QString spoolDir() const;

private:
    [[nodiscard]] qint64 nowMs() const;
    [[nodiscard]] bool isKnownApplication(const BackendRequest& request) const;
    BackendReply uploadFile(const BackendRequest& request);
    BackendReply createShare(const BackendRequest& request);
    BackendReply readShare(const QString& id, const BackendRequest& request);
    BackendReply downloadFile(const QString& fileId, const BackendRequest& request);
    BackendReply sendMail(const QJsonObject& params, const BackendRequest& request);
    BackendReply isReceiverValid(const QJsonObject& params, const BackendRequest& request);
    BackendReply confirmImport(const QJsonObject& params, const BackendRequest& request);

    // The share when `mail` is one of its receivers, within the lookup limits; otherwise the reply to give.
    std::optional<BackendDatabase::Share> shareForReceiver(const QString& id, const QString& mail,
                                                           const BackendRequest& request, BackendReply* refusal);
    // Checks the request's proof of the access key; counts a wrong one and destroys the share at the limit.
    [[nodiscard]] std::optional<BackendReply> refuseProof(const BackendDatabase::Share& share,
                                                          const BackendRequest& request);
    [[nodiscard]] QJsonObject receiverView(const BackendDatabase::Share& share, const QString& mail) const;
    void destroy(const BackendDatabase::Share& share);
    // The rate limits' key of the client: its address, an IPv6 client by its /64 network; behind the trusted proxy,
    // the address the proxy put last in "X-Forwarded-For".
    [[nodiscard]] QString clientOf(const BackendRequest& request) const;
    [[nodiscard]] QList<std::pair<QString, RateLimiter*>> limiters();
    [[nodiscard]] bool isExpired(const BackendDatabase::Share& share) const;
    [[nodiscard]] QString filePath(const QString& fileId) const;

    BackendOptions options_;
    BackendDatabase db_;
    MailOutbox outbox_;
    RateLimiter shareLimiter_;
    RateLimiter mailLimiter_;
    RateLimiter downloadLimiter_;
    RateLimiter lookupLimiter_;
    RateLimiter shareLookupLimiter_;
    RateLimiter receiverMailLimiter_;
    RateLimiter totalMailLimiter_;
};
