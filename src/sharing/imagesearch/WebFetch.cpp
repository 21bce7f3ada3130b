/*
 * Reads one web address while the calling thread waits in a local event loop, and decodes bytes
 * into a picture under a memory limit. The address is checked before the request and again after
 * redirects, and a body is handed out only when no check has failed.
 */
#include "sharing/imagesearch/WebFetch.h"

#include <QBuffer>
#include <QEventLoop>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace WebFetch {

bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

Result get(const QUrl& url, qint64 maxBytes, int timeoutMs) {
    if (!isWebAddress(url))
        return {false, {}, QStringLiteral("only http and https addresses are read")};
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    // Redirects stay on the web: a redirect to another scheme is not followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    QNetworkReply* reply = network.get(request);
    bool tooLarge = false;
    // An unknown length is reported as a total of -1, so the bytes received are counted too.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&](qint64 received, qint64 total) {
        if (received > maxBytes || total > maxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished sends no further signal, and the loop would never quit.
    if (!reply->isFinished())
        loop.exec();
    Result result;
    // Tested first, since the abort also leaves a network error that would hide the real reason.
    if (tooLarge)
        result.error = QStringLiteral("the answer is too large");
    else if (reply->error() != QNetworkReply::NoError)
        result.error = reply->errorString();
    else if (!isWebAddress(reply->url()))
        result.error = QStringLiteral("redirected outside the web");
    else {
        result.ok = true;
        result.body = reply->readAll();
    }
    delete reply;
    return result;
}

// At 4 bytes a pixel, the default 64 MB hold 4096 by 4096 pixels.
QImage decodePicture(const QByteArray& bytes, int allocationLimitMb) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(allocationLimitMb);
    return reader.read();
}

} // namespace WebFetch
