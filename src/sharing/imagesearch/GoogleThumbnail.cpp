/*
 * Turns one result object of a search answer into a value holding its title, addresses and size,
 * and reads the picture behind such an address. The asynchronous variant wraps the blocking read
 * in a pool task and hands the image back through the application object's event loop. The shared
 * result is therefore written on the main thread, just before the completion gets the image.
 */
#include "sharing/imagesearch/GoogleThumbnail.h"

#include "sharing/imagesearch/GoogleUtil.h"
#include "sharing/imagesearch/WebFetch.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QUrl>

GoogleThumbnail GoogleThumbnail::googleThumbnailFromDict(const QJsonObject& result) {
    GoogleThumbnail t;
    t.title = extractTitleFromInfo(result);
    t.imageURL = result.value(QStringLiteral("url")).toString();
    t.thumbnailURL = result.value(QStringLiteral("tbUrl")).toString();
    t.visibleURL = result.value(QStringLiteral("visibleUrl")).toString();
    t.originalContextUrl = result.value(QStringLiteral("originalContextUrl")).toString();
    // The answer may give sizes as numbers or as texts of digits.
    t.width = result.value(QStringLiteral("width")).toVariant().toDouble();
    t.height = result.value(QStringLiteral("height")).toVariant().toDouble();
    return t;
}

QString GoogleThumbnail::extractTitleFromInfo(const QJsonObject& result) {
    QString title = result.value(QStringLiteral("titleNoFormatting")).toString();
    title.remove(QStringLiteral("&#39;"));
    // Running after the removal, this step can bring up a new entity: "&amp;#39;" ends as "&#39;",
    // while "&amp;quot;" becomes "&quot;" here and a plain quote on the next step.
    title.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    title.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    return title;
}

QStringList GoogleThumbnail::imagesURL() const {
    if (imageURL.isEmpty())
        return {};
    return {imageURL, thumbnailURL};
}

QString GoogleThumbnail::description() const {
    // Without the chop, "site/pics/" would give an empty last component instead of "pics".
    const QString path = visibleURL.endsWith(QLatin1Char('/')) ? visibleURL.chopped(1) : visibleURL;
    return path.section(QLatin1Char('/'), -1);
}

QImage GoogleThumbnail::downloadImageAtURL(const QString& address) {
    const WebFetch::Result answer =
        WebFetch::get(QUrl(address), WebFetch::maxPictureBytes, GoogleUtil::requestTimeoutMs());
    return answer.ok ? WebFetch::decodePicture(answer.body) : QImage();
}

void GoogleThumbnail::downloadFullSizeImageWithCompletion(const std::shared_ptr<GoogleThumbnail>& thumbnail,
                                                          const std::function<void(const QImage&)>& completion) {
    // Copied on the calling thread, so the pool task need not read the shared object.
    const QString address = thumbnail->imageURL;
    QThreadPool::globalInstance()->start(
        [thumbnail, completion, address] {
            const QImage image = downloadImageAtURL(address);
            QMetaObject::invokeMethod(QCoreApplication::instance(), [thumbnail, completion, image] {
                thumbnail->fullSizeImage = image;
                if (completion)
                    completion(image);
            });
        },
        QThread::LowPriority);
}
