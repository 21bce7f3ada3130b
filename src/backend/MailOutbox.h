#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Writes outgoing mails as .eml files (RFC 5322, MIME) into a folder; a relay chosen by the operator sends them
// from there. Header values are encoded, so no text of a share can add a header line.
class MailOutbox {
public:
    struct Mail {
        QString from;
        QString to;
        QString replyTo; // empty: none
        QString subject;
        QString html;
        QByteArray inlineJpeg; // shown by the body as "cid:image.jpg"; empty: none
        QString templateId;
    };

    explicit MailOutbox(QString folder) : folder_(std::move(folder)) {}

    // Answers the file written, or an empty text when it could not be written.
    [[nodiscard]] QString write(const Mail& mail, const QDateTime& now, const QString& tag) const;

    [[nodiscard]] static QByteArray render(const Mail& mail, const QDateTime& now, const QByteArray& boundary);

private:
    QString folder_;
};
