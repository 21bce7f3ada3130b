/*
 * Compares the complete HTML that SharingMailBody::html builds with expected bodies joined from
 * the fragments below, so a change to the markup has to be repeated here. Level 0 puts the access
 * key into the text and both links; level 1 leaves it out and adds a sentence about how it will be
 * told. The placeholders for id and receiver stay literal in this output and are replaced only
 * later.
 */
#include "SharingTestDoubles.h"

#include "sharing/SharingMailBody.h"

#include <gtest/gtest.h>

namespace {

// The message and name contain characters that HTML must escape, and the key begins with zeros
// that must not be lost.
SharingMailBody::Params params(int level) {
    SharingMailBody::Params p;
    p.message = QStringLiteral("Hi <Ann> & 'co'\nbye");
    p.securityLevel = level;
    p.accessKey = QStringLiteral("007042");
    p.periodTitle = QStringLiteral("24 hours");
    p.senderName = QStringLiteral("Bob \"B\" <script>");
    // The apostrophe matters because the links sit in single-quoted attributes: unescaped, it
    // would end the address after the q.
    p.webSite = QUrl(QStringLiteral("https://share.example.org/q'v"));
    p.download = QUrl(QStringLiteral("https://get.example.org/"));
    return p;
}

const QString head = QStringLiteral(
    "<body style=\"font-size: 14px/20px; font-family: 'Helvetica Neue',Helvetica,Arial,sans-serif; color: #333333; "
    "margin: 0; padding:0px; background-color:#ffffff;\"><div "
    "style='max-width:640px;margin:auto;padding:10px;text-align:center;'>");
// Escaping has to come before the line break is turned into a tag, or the tag itself would be
// escaped.
const QString message = QStringLiteral("Hi &lt;Ann&gt; &amp; &#39;co&#39;<br>bye<br><br>");
const QString picture = QStringLiteral("<br/><img src=\"cid:image.jpg\"><br/><br/>");
const QString buttonStyle = QStringLiteral(
    "style='background-color:#0067dd;border-radius:10px;font-weight:400;font-size:1.2em;line-height:44px;height:44px;"
    "padding:10px 15px;text-align:center;text-decoration:none;color:#ffffff;'>Open in quiVern &#11015;&#65038;</a>"
    "<br/><br/><br/>");
const QString erased = QStringLiteral("The data will be automatically erased within 24 hours.<br>");
// Stops right after the receiver's placeholder, so that a test can append the key before footerEnd
// closes the attribute.
const QString footerStart =
    QStringLiteral("<p style='color:#666666;font-size:0.8em;margin-top:2em;'><a "
                   "href='https://share.example.org/q&#39;v/openQuiVern.html?objectId=<objectId>&mail=<mail>");
const QString footerEnd = QStringLiteral(
    "'>Link doesn't work ?</a> Don’t have <a href='https://get.example.org/'>quiVern</a> ?</p></div></body>");

// The reader sees the key in two groups, 007 042, while both links carry it unbroken.
TEST(SharingMailBody, GoldenBodyWithTheKeyInTheMail) {
    const QString expected =
        head + message +
        QStringLiteral("Access key: <span style='background-color:#eeeeee;border-radius:10px;font-weight:800;"
                       "font-size:20px;padding:5px 10px;width:100%;height:50px;line-height:100px;'>007 042</span>") +
        picture +
        QStringLiteral("<a href='quivern://sharing/import?objectId=<objectId>&mail=<mail>&accessKey=007042' ") +
        buttonStyle + erased + footerStart + QStringLiteral("&accessKey=007042") + footerEnd;
    EXPECT_EQ(SharingMailBody::html(params(0)), expected);
}

TEST(SharingMailBody, GoldenBodyWithTheKeyToldSeparately) {
    const QString expected =
        head + message + picture +
        QStringLiteral("<a href='quivern://sharing/import?objectId=<objectId>&mail=<mail>' ") + buttonStyle + erased +
        QStringLiteral("Bob &quot;B&quot; &lt;script&gt; will communicate the access key verbally or via SMS.<br>") +
        footerStart + footerEnd;
    const QString html = SharingMailBody::html(params(1));
    EXPECT_EQ(html, expected);
    // Three digits are enough to catch the grouped as well as the unbroken form.
    EXPECT_FALSE(html.contains(QStringLiteral("007")));
}

TEST(SharingMailBody, OptionalParts) {
    SharingMailBody::Params p = params(1);
    p.message.clear();
    // Without a web site the help link disappears; without a download address the product name
    // remains as plain text.
    p.webSite = QUrl();
    p.download = QUrl();
    const QString html = SharingMailBody::html(p);
    EXPECT_TRUE(html.startsWith(head + picture)) << "an empty message adds nothing";
    EXPECT_TRUE(html.endsWith(QStringLiteral(
        "<p style='color:#666666;font-size:0.8em;margin-top:2em;'>Don’t have quiVern ?</p></div></body>")));
    // Only a truly empty message is left out: blanks are neither trimmed nor skipped and get their
    // two line breaks.
    p.message = QStringLiteral("  ");
    EXPECT_TRUE(SharingMailBody::html(p).startsWith(head + QStringLiteral("  <br><br>")))
        << "a message of blanks counts";
}

} // namespace
