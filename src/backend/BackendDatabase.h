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
        QJsonObject fields; // what the sender set, as stored
        QString senderToken;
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
    [[nodiscard]] bool markDestroyed(const QString& id);
    // Shares that still hold their package.
    [[nodiscard]] QList<Share> sharesWithPackage() const;

    // Answers false when a mail to that address was already recorded for the share.
    [[nodiscard]] bool recordMail(const QString& shareId, const QString& mail, qint64 nowMs);
    void forgetMail(const QString& shareId, const QString& mail);
    // Idempotent: an address is recorded once per share.
    [[nodiscard]] bool recordImport(const QString& shareId, const QString& mail, qint64 nowMs);
    [[nodiscard]] QStringList importers(const QString& shareId) const;

private:
    bool exec(const char* sql);
    sqlite3* db_ = nullptr;
};
