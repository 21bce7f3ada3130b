/*
 * Reads vCard text in one pass: folded lines are joined, each line is split at its first colon,
 * and values collect in an open card until END stores it. fromSettings() leads to fromFile() and
 * that to fromText(), with an empty book when the file cannot be used. The lookups then scan the
 * stored cards in file order.
 */
#include "sharing/VCardBook.h"

#include "platform/UserDefaults.h"
#include "sharing/SharingSettings.h"

#include <QFile>
#include <QRegularExpression>

namespace {

constexpr qint64 maxFileBytes = 5 * 1024 * 1024;

QString unescaped(const QString& value) {
    QString out;
    out.reserve(value.size());
    // One pass from left to right keeps escapes apart: an escaped backslash followed by "n" gives
    // a backslash and "n", not a line break. A single backslash at the end is kept.
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\\' && i + 1 < value.size()) {
            const QChar next = value.at(++i);
            out += (next == u'n' || next == u'N') ? QChar(u'\n') : next;
        } else {
            out += c;
        }
    }
    return out;
}

// Splits a structured value at unescaped ";".
QStringList components(const QString& value) {
    QStringList parts{QString()};
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\\' && i + 1 < value.size()) {
            // Escapes are copied whole and undone only after the split, so "A\;B;C" gives "A;B"
            // and "C".
            parts.last() += c;
            parts.last() += value.at(++i);
        } else if (c == u';') {
            parts << QString();
        } else {
            parts.last() += c;
        }
    }
    for (QString& part : parts)
        part = unescaped(part).trimmed();
    return parts;
}

} // namespace

VCardBook VCardBook::fromText(const QString& text) {
    // Unfold: a line break followed by a blank or a tab continues the line before.
    QString unfolded = text;
    // The pair is replaced first; otherwise it would become two line breaks, and a folded line
    // would keep one of them and stay broken.
    unfolded.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    unfolded.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    static const QRegularExpression fold(QStringLiteral("\n[ \t]"));
    // Only one blank or tab goes with the break; further ones belong to the value.
    unfolded.replace(fold, QString());

    VCardBook book;
    std::optional<Card> card;
    for (const QString& line : unfolded.split(QLatin1Char('\n'))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        // Parameters are cut off before the group, so a dot inside a parameter cannot disturb the
        // next step.
        QString name = line.left(colon).section(QLatin1Char(';'), 0, 0).toUpper();
        name = name.section(QLatin1Char('.'), -1); // "item1.EMAIL" → "EMAIL"
        const QString value = line.mid(colon + 1);
        if (name == QLatin1String("BEGIN") &&
            value.trimmed().compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0) {
            // A new BEGIN replaces a card that is still open, and a card without END is never
            // stored.
            card = Card{};
        } else if (!card) {
            continue;
        } else if (name == QLatin1String("END")) {
            book.cards_ << *card;
            card.reset();
        } else if (name == QLatin1String("UID")) {
            card->uid = unescaped(value).trimmed();
        } else if (name == QLatin1String("FN")) {
            card->formattedName = unescaped(value).trimmed();
        } else if (name == QLatin1String("N")) {
            const QStringList parts = components(value);
            // The family name comes first in N. value() gives an empty string for a missing part,
            // so "N:Doe" leaves the first name empty.
            card->lastName = parts.value(0);
            card->firstName = parts.value(1);
        } else if (name == QLatin1String("EMAIL")) {
            QString mail = unescaped(value).trimmed();
            if (mail.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
                mail = mail.mid(7);
            if (!mail.isEmpty())
                card->emails << mail;
        }
    }
    return book;
}

VCardBook VCardBook::fromFile(const QString& path) {
    QFile file(path);
    // A file of exactly the limit is still accepted. The read below is bounded as well, in case
    // the file grows after this check.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > maxFileBytes)
        return {};
    return fromText(QString::fromUtf8(file.read(maxFileBytes)));
}

VCardBook VCardBook::fromSettings() {
    return fromFile(UserDefaults::sharedInstance().stringForKey(SharingSettings::addressBookFile));
}

QStringList VCardBook::contactMails() const {
    QStringList mails;
    for (const Card& card : cards_)
        mails << card.emails;
    return mails;
}

std::optional<VCardBook::Card> VCardBook::ownCard(const QString& uid) const {
    // Cards without a UID hold an empty one, so an empty setting would otherwise match the first
    // of them.
    if (uid.isEmpty())
        return std::nullopt;
    for (const Card& card : cards_)
        if (card.uid == uid)
            return card;
    return std::nullopt;
}

QStringList VCardBook::completions(const QString& typed) const {
    QStringList found;
    for (const QString& mail : contactMails())
        if (mail.startsWith(typed, Qt::CaseSensitive))
            found << mail;
    return found;
}
