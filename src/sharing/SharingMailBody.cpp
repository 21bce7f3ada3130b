/*
 * Builds the mail's HTML by appending fragments from top to bottom, from the personal message to
 * the footer with its links. One condition, keyInMail, decides together whether the key is shown,
 * whether both import links carry it, and whether the note about passing it on appears. Typed text
 * goes through escaped(), web addresses through attributeEscaped() and plain table texts through
 * localized(). The "<objectId>" and "<mail>" markers stay literal in the links.
 */
#include "sharing/SharingMailBody.h"

#include "sharing/SharingAccessKey.h"
#include "store/resources/LocaleManager.h"

namespace {

// A text of the main string table, as HTML text.
QString localized(const char* key) {
    return LocaleManager::translate(QString::fromUtf8(key)).toHtmlEscaped();
}

// toHtmlEscaped() leaves the apostrophe alone, yet the links here use single-quoted attributes,
// which an apostrophe would end early.
QString attributeEscaped(const QString& text) {
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&#39;"));
}

} // namespace

QString SharingMailBody::escaped(const QString& text) {
    // Escaping comes before the line breaks are replaced, or the inserted tags would be escaped as
    // well.
    QString out = attributeEscaped(text);
    // Joining the pair first makes "a\r\nb" become "a<br>b"; handled singly, the two characters
    // would give two breaks.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QChar lineBreak : {QChar(u'\r'), QChar(u'\n'), QChar(0x2028), QChar(0x2029)})
        out.replace(lineBreak, QStringLiteral("<br>"));
    return out;
}

QString SharingMailBody::html(const Params& p) {
    // A malformed key at level 0 counts as no key, so the mail then says that the sender will
    // communicate it. The key is put into the links unescaped and therefore has to pass this check
    // first.
    const bool keyInMail = p.securityLevel == 0 && SharingAccessKey::isValid(p.accessKey);
    const QString keyQuery = keyInMail ? QStringLiteral("&accessKey=") + p.accessKey : QString();

    // The body's style is double-quoted: the font list inside it uses single quotes.
    QString body = QStringLiteral(
        "<body style=\"font-size: 14px/20px; font-family: 'Helvetica Neue',Helvetica,Arial,sans-serif; color: "
        "#333333; margin: 0; padding:0px; background-color:#ffffff;\"><div "
        "style='max-width:640px;margin:auto;padding:10px;text-align:center;'>");
    if (!p.message.isEmpty())
        body += escaped(p.message) + QStringLiteral("<br><br>");
    if (keyInMail)
        body += QStringLiteral("%1: <span style='background-color:#eeeeee;border-radius:10px;font-weight:800;"
                               "font-size:20px;padding:5px 10px;width:100%;height:50px;line-height:100px;'>%2</span>")
                    .arg(localized("Access key"), SharingAccessKey::display(p.accessKey));
    body += QStringLiteral("<br/><img src=\"cid:image.jpg\"><br/><br/>");
    body += QStringLiteral("<a href='quivern://sharing/import?objectId=<objectId>&mail=<mail>%1' "
                           "style='background-color:#0067dd;border-radius:10px;font-weight:400;font-size:1.2em;"
                           "line-height:44px;height:44px;padding:10px 15px;text-align:center;text-decoration:none;"
                           "color:#ffffff;'>%2 &#11015;&#65038;</a><br/><br/><br/>")
                .arg(keyQuery, localized("Open in quiVern"));
    // The period is inserted before escaping, so one call covers both the translation and the
    // title.
    body += escaped(LocaleManager::translate(QStringLiteral("The data will be automatically erased within %1"))
                        .arg(p.periodTitle)) +
            QStringLiteral(".<br>");
    if (!keyInMail)
        body += escaped(p.senderName) + QLatin1Char(' ') +
                localized("will communicate the access key verbally or via SMS.") + QStringLiteral("<br>");

    // The line with the link is shipped HTML: each translation places the link itself.
    QString downloadLine = localized("Don’t have quiVern ?");
    if (!p.download.isEmpty())
        downloadLine = LocaleManager::translate(QStringLiteral("Don’t have <a href='%1'>quiVern</a> ?"))
                           .arg(attributeEscaped(p.download.toString(QUrl::FullyEncoded)));
    body += QStringLiteral("<p style='color:#666666;font-size:0.8em;margin-top:2em;'>");
    if (!p.webSite.isEmpty()) {
        QUrl opener = p.webSite;
        QString path = opener.path();
        // Without the added slash, a site path "/app" would give "/appopenQuiVern.html" instead of
        // "/app/openQuiVern.html".
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        opener.setPath(path + QStringLiteral("openQuiVern.html"));
        // The link template adds its own "?", so a query from the setting has to go first.
        opener.setQuery(QString());
        // All three values go into one arg() call, which replaces in a single pass: a "%20" in the
        // encoded address is not taken for a marker.
        body +=
            QStringLiteral("<a href='%1?objectId=<objectId>&mail=<mail>%2'>%3</a> ")
                .arg(attributeEscaped(opener.toString(QUrl::FullyEncoded)), keyQuery, localized("Link doesn't work ?"));
    }
    body += downloadLine + QStringLiteral("</p></div></body>");
    return body;
}
