#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <utility>

// A request as the backend's logic sees it, free of the HTTP library's types.
struct BackendRequest {
    QByteArray method;
    QString path;
    QHash<QString, QString> query;         // decoded; the first value of a repeated name
    QByteArray body;                       // small bodies, held in memory
    QString bodyFile;                      // an upload, spooled to this file while it arrived (0600)
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QString peer;                          // the connecting address
};

struct BackendReply {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    // When set, the reply's body is this file, streamed from disk instead of `body`.
    QString filePath;
    QList<std::pair<QByteArray, QByteArray>> headers;
};
