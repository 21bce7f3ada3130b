#pragma once

#include <QImage>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

// One result of the picture search.
class GoogleThumbnail {
public:
    [[nodiscard]] static GoogleThumbnail googleThumbnailFromDict(const QJsonObject& result);
    // The result's title with "&#39;" removed, then "&amp;" and "&quot;" unescaped, in that order.
    [[nodiscard]] static QString extractTitleFromInfo(const QJsonObject& result);

    // The full picture's address and the thumbnail's, as picture and fall-back; empty without a picture address.
    [[nodiscard]] QStringList imagesURL() const;
    // The last path component of the visible address.
    [[nodiscard]] QString description() const;

    // Reads a picture synchronously (background threads only); a null image when it cannot be read or decoded.
    [[nodiscard]] static QImage downloadImageAtURL(const QString& address);
    // Reads the full picture on a background thread, then stores it and calls `completion` on the main thread.
    // The result must outlive the call (it is shared).
    static void downloadFullSizeImageWithCompletion(const std::shared_ptr<GoogleThumbnail>& thumbnail,
                                                    const std::function<void(const QImage&)>& completion);

    QString title;
    QString imageURL;
    QString thumbnailURL;
    QString visibleURL;
    QString originalContextUrl;
    double width = 0;
    double height = 0;
    QImage thumbnailImage;
    QImage fullSizeImage;
    bool isDownloadingThumbnail = false;
};
