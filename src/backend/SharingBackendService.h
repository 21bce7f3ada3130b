#pragma once

#include "backend/BackendDatabase.h"
#include "backend/BackendOptions.h"
#include "backend/BackendRequest.h"
#include "backend/MailOutbox.h"
#include "backend/RateLimiter.h"

#include <QJsonObject>

// The backend's rules, behind one entry point. The server, never the client, decides here: who may read a share,
// download its package and confirm an import (only its receivers), when it expires (its creation time plus its
// lifetime, at most a week), when it destroys itself (once every receiver has confirmed), that each receiver is
// mailed once, the rate limits and the size of a package.
//
//   POST /files/items.qvis                      the package bytes → {"__type":"File","name","id"}
//   POST /classes/SenderRequest                 the share record → {"objectId","createdAt","senderToken"}
//   GET  /classes/SenderRequest/<id>?mail=M     the record as a receiver may see it
//   GET  /files/<fileId>?objectID=<id>&mail=M   the package, for a receiver of a share that is still readable
//   POST /functions/sendMailsToReceivers        {"mail","objectID"} with the sender's token header
//   POST /functions/isReceiverValid             {"objectID","mail"}: an error once the share may not be read
//   POST /functions/confirmImport               {"objectID","mail"} → {"result":{"destroyed"}}
// Errors answer {"error": text} with a status of 4xx or 5xx.
class SharingBackendService {
public:
    explicit SharingBackendService(BackendOptions options);

    [[nodiscard]] bool open(QString* error);
    [[nodiscard]] BackendReply handle(const BackendRequest& request);
    // Deletes the packages of expired shares (their records stay, so receivers learn that they expired).
    void purgeExpired();

private:
    [[nodiscard]] qint64 nowMs() const;
    BackendReply uploadFile(const BackendRequest& request);
    BackendReply createShare(const BackendRequest& request);
    BackendReply readShare(const QString& id, const BackendRequest& request);
    BackendReply downloadFile(const QString& fileId, const BackendRequest& request);
    BackendReply sendMail(const QJsonObject& params, const BackendRequest& request);
    BackendReply isReceiverValid(const QJsonObject& params);
    BackendReply confirmImport(const QJsonObject& params);

    // The share when `mail` is one of its receivers; otherwise the reply to give.
    std::optional<BackendDatabase::Share> shareForReceiver(const QString& id, const QString& mail,
                                                           BackendReply* refusal) const;
    [[nodiscard]] bool isExpired(const BackendDatabase::Share& share) const;
    [[nodiscard]] QString filePath(const QString& fileId) const;

    BackendOptions options_;
    BackendDatabase db_;
    MailOutbox outbox_;
    RateLimiter shareLimiter_;
    RateLimiter mailLimiter_;
    RateLimiter downloadLimiter_;
};
