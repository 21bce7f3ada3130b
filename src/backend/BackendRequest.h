#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrlQuery>

// A request as the backend's logic sees it, free of the HTTP library's types.
struct BackendRequest {
    QByteArray method;
    QString path;
    QUrlQuery query;
    QByteArray body;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QString peer;
};

struct BackendReply {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
};
