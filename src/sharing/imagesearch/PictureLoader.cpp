/*
 * Turns a value into a picture for one view: an image is taken directly, an address becomes a
 * request through the shared, disk-cached network access. A finished request ends in finished(),
 * which shows the picture, or sends the recorded fall-back through setObjectValue() again, or
 * reports the failure. `reply_` marks the current request, and a reply that no longer matches it
 * is merely deleted.
 */
#include "sharing/imagesearch/PictureLoader.h"

#include "platform/Paths.h"
#include "sharing/imagesearch/GoogleUtil.h"
#include "sharing/imagesearch/WebFetch.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>

QNetworkAccessManager& PictureLoader::network() {
    // The manager is a child of the application object and dies with it; the guarded pointer then
    // turns null, and the next call builds a new pair.
    static QPointer<QNetworkAccessManager> shared;
    static QPointer<QNetworkDiskCache> cache;
    if (!shared) {
        shared = new QNetworkAccessManager(QCoreApplication::instance());
        cache = new QNetworkDiskCache(shared);
        cache->setMaximumCacheSize(50 * 1024 * 1024);
        shared->setCache(cache);
        shared->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    // The caches follow the home (--home, tests).
    const QString folder = QDir(Paths::cacheLocation()).filePath(QStringLiteral("pictures"));
    // The cache may report its folder with a trailing slash, so both spellings count as unchanged.
    if (cache && cache->cacheDirectory() != folder && cache->cacheDirectory() != folder + QLatin1Char('/'))
        cache->setCacheDirectory(folder);
    return *shared;
}

PictureLoader::PictureLoader(QObject* parent) : QObject(parent) {}

PictureLoader::~PictureLoader() {
    // The slot on the reply is still connected here, so aborting also gets the reply deleted.
    cancelCurrentImageLoad();
}

void PictureLoader::setImage(const QImage& image) {
    image_ = image;
    emit imageChanged();
}

void PictureLoader::setObjectValue(const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        cancelCurrentImageLoad();
        setImage({});
        return;
    }
    if (value.typeId() == QMetaType::QImage) {
        cancelCurrentImageLoad();
        setImage(value.value<QImage>());
        return;
    }
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        const QVariantList list = value.toList();
        if (list.isEmpty())
            return;
        // Recorded before the first element is tried, because an address that is not of the web
        // fails at once and asks for the fall-back within that call.
        if (list.size() >= 2)
            fallback_ = list.at(1);
        setObjectValue(list.first());
        return;
    }
    if (value.typeId() == QMetaType::QUrl) {
        setImageWithURL(value.toUrl());
        return;
    }
    setImageWithURL(QUrl(value.toString()));
}

void PictureLoader::setImageWithURL(const QUrl& address, const QImage& placeholder) {
    cancelCurrentImageLoad();
    setImage(placeholder);
    // An empty address leaves the placeholder showing, without loadFailed() and without using the
    // fall-back.
    if (address.isEmpty())
        return;
    if (!WebFetch::isWebAddress(address)) {
        // Only pictures of the web: a file or another scheme is never read.
        finished(nullptr, false);
        return;
    }
    QNetworkRequest request(address);
    request.setTransferTimeout(GoogleUtil::requestTimeoutMs());
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    QNetworkReply* reply = network().get(request);
    reply_ = reply;
    // Shared because both slots run after this function has returned.
    auto tooLarge = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::downloadProgress, this, [reply, tooLarge](qint64 received, qint64 total) {
        // The total is -1 while the length is unknown, so the bytes received are checked as well.
        // The flag is set before abort(), which emits finished() immediately.
        if (received > WebFetch::maxPictureBytes || total > WebFetch::maxPictureBytes) {
            *tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, tooLarge] {
        if (reply == reply_)
            finished(reply, *tooLarge);
        reply->deleteLater();
    });
}

void PictureLoader::finished(QNetworkReply* reply, bool tooLarge) {
    // Cleared first, so isLoading() is already false when the signals below go out.
    reply_ = nullptr;
    QImage picture;
    // The address is checked again because redirects may have changed it.
    if (reply && !tooLarge && reply->error() == QNetworkReply::NoError && WebFetch::isWebAddress(reply->url()))
        picture = WebFetch::decodePicture(reply->readAll());
    if (!picture.isNull()) {
        setImage(picture);
        return;
    }
    // The fall-back is used once: taking it clears it.
    const QVariant next = fallback_;
    fallback_ = QVariant();
    if (next.isValid()) {
        setObjectValue(next);
        return;
    }
    setImage({});
    emit loadFailed();
}

void PictureLoader::cancelCurrentImageLoad() {
    if (QNetworkReply* reply = reply_) {
        // Cleared before abort(): its immediate finished() would otherwise pass for the end of the
        // current load and start the fall-back.
        reply_ = nullptr;
        reply->abort();
    }
}
