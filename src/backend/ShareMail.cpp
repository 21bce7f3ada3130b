/*
 * Fills an HTML template with a share's values and cleans the subject line. body escapes each text
 * before it is inserted, builds the import link itself, and falls back to the built-in template
 * when given none.
 */
#include "backend/ShareMail.h"

#include <QUrl>

namespace {

const QString builtInTemplate = QStringLiteral(
    "<body style=\"font-family: 'Helvetica Neue',Helvetica,Arial,sans-serif; color: #333333; margin: 0; padding: 0; "
    "background-color: #ffffff;\"><div style='max-width:640px;margin:auto;padding:10px;text-align:center;'>"
    "<p>{{message}}</p>{{accessKeyLine}}<img src=\"cid:image.jpg\"><br/><br/>"
    "<a href='{{link}}' style='background-color:#0067dd;border-radius:10px;font-size:1.2em;line-height:44px;"
    "padding:10px 15px;text-decoration:none;color:#ffffff;'>Open in quiVern</a><br/><br/><br/>"
    "The data will be automatically erased within {{lifetime}}.<br>{{keyByOtherMeansLine}}</div></body>");

} // namespace

// The order matters: markup is escaped first, or the "<br>" tags would be escaped too, and "\r\n"
// is joined first, or one line break would give two. toHtmlEscaped leaves the single quote alone,
// so it is replaced separately for attributes such as href='...'.
QString ShareMail::escaped(const QString& text) {
    QString out = text.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QChar lineBreak : {QChar(u'\r'), QChar(u'\n'), QChar(0x2028), QChar(0x2029)})
        out.replace(lineBreak, QStringLiteral("<br>"));
    return out;
}

// Each unwanted character is replaced by one blank, so "a\r\nb" keeps its length and becomes "a
// b".
QString ShareMail::subject(const QString& text) {
    QString out;
    for (const QChar c : text)
        out += (c.category() == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029)) ? QChar(u' ') : c;
    return out.left(200);
}

QString ShareMail::body(const QString& templateHtml, const Values& v) {
    // The link is built here: its address part is percent-encoded, the id and the key are letters and digits.
    QString link = QStringLiteral("quivern://sharing/import?objectId=%1&mail=%2")
                       .arg(v.objectId, QString::fromLatin1(QUrl::toPercentEncoding(v.receiver)));
    // The link carries the key only when the mail does, so the two lines below are never both
    // filled: either the key is shown or the mail says it comes another way.
    if (!v.accessKey.isEmpty())
        link += QStringLiteral("&accessKey=") + v.accessKey;
    const QString html = templateHtml.isEmpty() ? builtInTemplate : templateHtml;
    const QString keyLine =
        v.accessKey.isEmpty()
            ? QString()
            : QStringLiteral("<p>Access key: <b style='font-size:20px;'>%1</b></p>").arg(escaped(v.accessKey));
    const QString otherMeansLine =
        v.accessKey.isEmpty()
            ? escaped(v.senderName) + QStringLiteral(" will communicate the access key verbally or via SMS.")
            : QString();
    // One pass over the template: a value that contains "{{...}}" is never read as a placeholder.
    const QList<std::pair<QString, QString>> values = {{QStringLiteral("{{message}}"), escaped(v.message)},
                                                       {QStringLiteral("{{senderName}}"), escaped(v.senderName)},
                                                       {QStringLiteral("{{lifetime}}"), escaped(v.lifetime)},
                                                       {QStringLiteral("{{link}}"), link},
                                                       {QStringLiteral("{{accessKey}}"), escaped(v.accessKey)},
                                                       {QStringLiteral("{{accessKeyLine}}"), keyLine},
                                                       {QStringLiteral("{{keyByOtherMeansLine}}"), otherMeansLine}};
    QString out;
    for (qsizetype at = 0; at < html.size();) {
        bool replaced = false;
        // The names include their closing braces, so {{accessKey}} does not match the start of
        // {{accessKeyLine}} and the order of the list is free. After a match, reading goes on
        // behind the placeholder.
        for (const auto& [name, value] : values) {
            if (QStringView(html).mid(at).startsWith(name)) {
                out += value;
                at += name.size();
                replaced = true;
                break;
            }
        }
        // An unknown placeholder is copied to the mail character by character.
        if (!replaced)
            out += html.at(at++);
    }
    return out;
}
