#pragma once

#include <QString>

// The body and subject of a share's announcement mail, made by the server. The operator's template for the share's
// language ("<language id>.html" in the template folder) or a built-in English one is filled with the share's
// values; every value is inserted as escaped text, so a client decides no markup, link or header of the mail.
//
// Placeholders: {{message}} (the sender's message, line breaks kept), {{senderName}}, {{lifetime}} (the period's
// title), {{link}} (the import link of this receiver), {{accessKey}} (empty unless the share's security level puts
// the key in the mail).
class ShareMail {
public:
    struct Values {
        QString message;
        QString senderName;
        QString lifetime;
        QString objectId;
        QString receiver;
        QString accessKey; // six digits, or empty
    };

    // `templateHtml` empty: the built-in template.
    [[nodiscard]] static QString body(const QString& templateHtml, const Values& values);
    // The subject as one line of at most 200 characters: control characters become blanks.
    [[nodiscard]] static QString subject(const QString& text);
    // Text for HTML content and quoted attributes; line breaks become "<br>".
    [[nodiscard]] static QString escaped(const QString& text);
};
