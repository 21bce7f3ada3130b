#pragma once

#include <QImage>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>

class QNetworkAccessManager;

// Shows a picture given by its web address, for one image view: the view binds its value here and draws image()
// with a spinning indicator while isLoading(). A value may be a list of two addresses, the picture and a
// fall-back used once when the picture fails. Downloads go through a shared disk cache; only http and https are
// read, answers are capped in size and decoded with an allocation limit. Main thread.
class PictureLoader : public QObject {
    Q_OBJECT
public:
    explicit PictureLoader(QObject* parent = nullptr);
    ~PictureLoader() override;

    // Nothing clears the picture; a text is loaded as an address; an image is shown as it is; an empty list
    // changes nothing; a list of two or more records its second element as the fall-back and takes its first; a
    // list of one takes its element and keeps any fall-back recorded before.
    void setObjectValue(const QVariant& value);
    void setImageWithURL(const QUrl& address, const QImage& placeholder = {});
    // Stops the indicator and every pending download of this loader.
    void cancelCurrentImageLoad();

    [[nodiscard]] QImage image() const { return image_; }
    [[nodiscard]] bool isLoading() const { return reply_ != nullptr; }
    [[nodiscard]] QVariant fallback() const { return fallback_; }

    // The network access of every loader (with its disk cache under the application's caches). Tests replace it.
    static QNetworkAccessManager& network();

signals:
    void imageChanged();
    // A load ended without a picture (after the fall-back, if any, failed too).
    void loadFailed();

private:
    void finished(QNetworkReply* reply, bool tooLarge);
    void setImage(const QImage& image);

    QImage image_;
    QVariant fallback_;
    QPointer<QNetworkReply> reply_;
};
