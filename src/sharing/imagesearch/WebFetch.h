#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>

// Reads web addresses for the picture search, synchronously, on the calling thread (a background thread; it runs
// its own event loop). Only http and https addresses are read; an answer longer than the cap or slower than the
// time-out is given up.
namespace WebFetch {

struct Result {
    bool ok = false;
    QByteArray body;
    QString error;
};

[[nodiscard]] bool isWebAddress(const QUrl& url);
[[nodiscard]] Result get(const QUrl& url, qint64 maxBytes, int timeoutMs);

// Decodes a picture without letting its header make the decoder allocate more than `allocationLimitMb`; a null
// image when it cannot be decoded within that limit.
[[nodiscard]] QImage decodePicture(const QByteArray& bytes, int allocationLimitMb = 64);

// Caps used by the picture search and the picture loader.
inline constexpr qint64 maxAnswerBytes = 2 * 1024 * 1024;
inline constexpr qint64 maxPictureBytes = 8 * 1024 * 1024;

} // namespace WebFetch
