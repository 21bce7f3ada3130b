/*
 * Builds a MIME mail in memory and stores it as one file per mail. write makes the file name and
 * the boundary, render lays out headers, HTML part and optional image, and the file appears under
 * its final name only when complete.
 */
#include "backend/MailOutbox.h"

#include <QDir>
#include <QLocale>
#include <QRandomGenerator>
#include <QSaveFile>

namespace {

// MIME allows at most 76 characters per base64 line: 200 characters become lines of 76, 76 and 48.
// Empty input gives no line.
QByteArray wrapped(const QByteArray& base64) {
    QByteArray out;
    for (qsizetype i = 0; i < base64.size(); i += 76)
        out += base64.mid(i, 76) + "\r\n";
    return out;
}

// An RFC 2047 encoded word: any text, line breaks included, stays inside one header line.
QByteArray encodedWord(const QString& text) {
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

// `bytes` must be a multiple of 4, because the buffer is filled in 32-bit words and a remainder
// would stay uninitialised. The result is twice as long: 16 bytes give 32 digits.
QByteArray randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
    return raw.toHex();
}

} // namespace

// The boundary must not occur inside a part. Both parts are base64, which has no "-", so one that
// contains a hyphen cannot collide.
QByteArray MailOutbox::render(const Mail& mail, const QDateTime& now, const QByteArray& boundary) {
    QByteArray out;
    out += "From: " + mail.from.toUtf8() + "\r\n";
    out += "To: " + mail.to.toUtf8() + "\r\n";
    if (!mail.replyTo.isEmpty())
        out += "Reply-To: " + mail.replyTo.toUtf8() + "\r\n";
    out += "Subject: " + encodedWord(mail.subject) + "\r\n";
    // The C locale keeps day and month names English, as the mail format demands, whatever the
    // server's language.
    out += "Date: " + QLocale::c().toString(now.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss +0000")).toUtf8() +
           "\r\n";
    out += "Message-ID: <" + randomHex(16) + "@quivern-backend>\r\n";
    if (!mail.templateId.isEmpty())
        out += "X-Quivern-Template: " + mail.templateId.toUtf8() + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: multipart/related; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "--" + boundary + "\r\n";
    out += "Content-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    out += wrapped(mail.html.toUtf8().toBase64());
    if (!mail.inlineJpeg.isEmpty()) {
        out += "--" + boundary + "\r\n";
        out += "Content-Type: image/jpeg\r\nContent-Transfer-Encoding: base64\r\nContent-ID: <image.jpg>\r\n"
               "Content-Disposition: inline; filename=\"image.jpg\"\r\n\r\n";
        out += wrapped(mail.inlineJpeg.toBase64());
    }
    out += "--" + boundary + "--\r\n";
    return out;
}

QString MailOutbox::write(const Mail& mail, const QDateTime& now, const QString& tag) const {
    if (!QDir().mkpath(folder_))
        return {};
    const QString name =
        QStringLiteral("%1-%2-%3.eml")
            .arg(now.toUTC().toString(QStringLiteral("yyyyMMdd-hhmmsszzz")), tag, QString::fromLatin1(randomHex(4)));
    // QSaveFile writes to a temporary file and renames it in commit(), so a half-written mail
    // never carries the .eml name. A failed write also makes commit() fail, which is why write's
    // result is not tested.
    QSaveFile file(QDir(folder_).filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(render(mail, now, "quivern-" + randomHex(12)));
    return file.commit() ? file.fileName() : QString();
}
