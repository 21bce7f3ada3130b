#pragma once

#include <QString>
#include <QUrl>

// The HTML body of the mail that announces a share. The backend replaces "<objectId>" and "<mail>" for each
// receiver. Every text the user typed is escaped, so a message or a name can never add markup or links.
class SharingMailBody {
public:
    struct Params {
        QString message;       // the personal message as typed; empty adds nothing
        int securityLevel = 1; // 0: the mail shows the key; 1: the sender passes it on some other way
        QString accessKey;     // six digits
        QString periodTitle;   // the current availability period, e.g. "24 hours"
        QString senderName;
        QUrl webSite;  // serves "openQuiVern.html"; empty: no fall-back link
        QUrl download; // where the application is obtained; empty: no link
    };

    [[nodiscard]] static QString html(const Params& params);
    // Text for HTML content and single- or double-quoted attributes; line breaks become "<br>".
    [[nodiscard]] static QString escaped(const QString& text);
};
