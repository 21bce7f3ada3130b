#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

struct sqlite3;

// The backend's records in one SQLite file: uploaded files, shares, the mails sent and the imports confirmed.
// Every value is bound; no text from a request ever becomes SQL.
class BackendDatabase {
public:
    struct Share {
        QString id;
        qint64 createdAtMs = 0;
        QJsonObject fields;      // what the sender set, as stored
        QString senderTokenHash; // SHA-256 of the sender's token, hex; the token itself is never stored
        QString proofHash;       // SHA-256 of the access key's verifier, hex; empty for shares made before proofs
        int wrongProofs = 0;
        QString fileId; // empty once the package is gone
        bool destroyed = false;
    };

    BackendDatabase() = default;
    ~BackendDatabase();
    BackendDatabase(const BackendDatabase&) = delete;
    BackendDatabase& operator=(const BackendDatabase&) = delete;

    [[nodiscard]] bool open(const QString& path, QString* error);

    [[nodiscard]] bool addFile(const QString& id, qint64 size, qint64 nowMs);
    // The file exists and no share holds it yet.
    [[nodiscard]] bool isFileFree(const QString& id) const;

    [[nodiscard]] bool addShare(const Share& share);
    [[nodiscard]] std::optional<Share> share(const QString& id) const;
    // Drops the package, the sender's message and an access key kept for the mail.
    [[nodiscard]] bool markDestroyed(const QString& id);
    [[nodiscard]] bool updateFields(const QString& id, const QJsonObject& fields);
    // Counts one more wrong proof of the key; answers the count, or -1 when it could not be stored.
    [[nodiscard]] int addWrongProof(const QString& id);
    // Shares that still hold their package.
    [[nodiscard]] QList<Share> sharesWithPackage() const;

    // Answers false when a mail to that address was already recorded for the share.
    [[nodiscard]] bool recordMail(const QString& shareId, const QString& mail, qint64 nowMs);
    void forgetMail(const QString& shareId, const QString& mail);
    // Idempotent: an address is recorded once per share.
    [[nodiscard]] bool recordImport(const QString& shareId, const QString& mail, qint64 nowMs);
    [[nodiscard]] QStringList importers(const QString& shareId) const;
    [[nodiscard]] int mailCount(const QString& shareId) const;

    // The rate limiters' events, kept over a restart: one list per limiter, replaced whole.
    [[nodiscard]] bool saveLimiter(const QString& limiter, const QList<std::pair<QString, qint64>>& events);
    [[nodiscard]] QList<std::pair<QString, qint64>> limiterEvents(const QString& limiter) const;

    // Housekeeping. Files that no share took, uploaded before `beforeMs`: their rows are deleted, their ids answered.
    [[nodiscard]] QStringList takeOrphanFiles(qint64 beforeMs);
    // Deletes the shares created before `beforeMs` (with their mails and imports); answers their files' ids.
    [[nodiscard]] QStringList takeSharesCreatedBefore(qint64 beforeMs);

private:
    bool exec(const char* sql);
    [[nodiscard]] bool hasColumn(const char* table, const QString& column) const;
    sqlite3* db_ = nullptr;
};
