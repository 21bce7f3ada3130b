#include "model/text/StringUtil.h"

#include "store/resources/LocaleManager.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>

namespace StringUtil {

namespace {

// Card layouts are drawn for a 340-point-high card; the desktop card is 247 points high.
constexpr double kLayoutHeight = 340.0;
constexpr double kCardRatio = 340.0 / 247.0;

double truncated(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<double>(static_cast<qint32>(std::trunc(value)));
}

// Leading blanks, optional sign, digits; stops at the first other character; nothing readable gives 0.
int leadingInteger(const QString& part) {
    int i = 0;
    while (i < part.size() && part.at(i).isSpace()) {
        ++i;
    }
    bool negative = false;
    if (i < part.size() && (part.at(i) == u'-' || part.at(i) == u'+')) {
        negative = part.at(i) == u'-';
        ++i;
    }
    qint64 value = 0;
    while (i < part.size() && part.at(i) >= u'0' && part.at(i) <= u'9') {
        value = value * 10 + (part.at(i).unicode() - u'0');
        if (value > std::numeric_limits<int>::max()) {
            value = std::numeric_limits<int>::max();
        }
        ++i;
    }
    return static_cast<int>(negative ? -value : value);
}

// The fold of any text: compatibility decomposition, combining marks dropped, lower case.
QString foldByDecomposition(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const auto category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
            category == QChar::Mark_Enclosing) {
            continue;
        }
        out.append(c);
    }
    return out.toLower();
}

// The fold of each character up to U+00FF. Such a character decomposes into a base followed by at most one
// combining mark, and none of them is a mark itself, so the fold of a text made only of them is the folds of its
// characters one after the other: accented Latin text is folded by looking up this table.
const std::array<QString, 256>& latin1Folds() {
    static const std::array<QString, 256> folds = [] {
        std::array<QString, 256> table;
        for (int c = 0; c < 256; ++c)
            table[size_t(c)] = foldByDecomposition(QString(QChar(c)));
        return table;
    }();
    return folds;
}

} // namespace

QString foldForSearch(const QString& text) {
    // Plain ASCII has nothing to decompose or drop: lower-casing gives the same result, much sooner.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return text.toLower();
    if (!std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xFF; }))
        return foldByDecomposition(text);
    const std::array<QString, 256>& folds = latin1Folds();
    QString out;
    out.reserve(text.size() + 4);
    for (const QChar c : text)
        out += folds[c.unicode()];
    return out;
}

QString makeUsableUrl(const QString& input) {
    const QString text = input.trimmed();
    if (text.isEmpty()) {
        return QString();
    }
    // A scheme is letters, digits, "+", "-" or "." after a first letter, then ":". "host:8080/x" has a port, not
    // a scheme, so a colon followed by digits only up to the path does not count.
    static const QRegularExpression schemeRe(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*):(.*)$"),
                                             QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression portRe(QStringLiteral("^[0-9]+(?:[/?#].*)?$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    const auto match = schemeRe.match(text);
    if (match.hasMatch() && !portRe.match(match.captured(2)).hasMatch()) {
        const QString scheme = match.captured(1).toLower();
        if ((scheme == u"http" || scheme == u"https" || scheme == u"ftp") && match.captured(2).startsWith(u"//") &&
            match.captured(2).size() > 2) {
            return text;
        }
        return QString();
    }
    if (text.startsWith(u"ftp", Qt::CaseInsensitive)) {
        return QStringLiteral("ftp://") + text;
    }
    return QStringLiteral("https://") + text;
}

QString stringFromBOOL(bool flag) {
    const QString key = flag ? QStringLiteral("ON") : QStringLiteral("OFF");
    const QString translated = LocaleManager::localizeString(key, QString());
    return translated.isEmpty() ? key : translated;
}

QString stringFromCGRect(const QRectF& rect) {
    return QStringLiteral("{{%1,%2},{%3,%4}}")
        .arg(static_cast<qint64>(truncated(rect.x())))
        .arg(static_cast<qint64>(truncated(rect.y())))
        .arg(static_cast<qint64>(truncated(rect.width())))
        .arg(static_cast<qint64>(truncated(rect.height())));
}

QRectF CGRectFromString(const QString& text) {
    QString stripped = text;
    stripped.remove(u'{').remove(u'}');
    const QStringList parts = stripped.split(u',');
    if (parts.size() != 4) {
        return QRectF(0, 0, 0, 0);
    }
    return QRectF(leadingInteger(parts[0]), leadingInteger(parts[1]), leadingInteger(parts[2]),
                  leadingInteger(parts[3]));
}

QRectF CGRectFromStringiOStoMacOS(const QString& text) {
    const QRectF r = CGRectFromString(text);
    return QRectF(truncated(r.x() / kCardRatio), truncated((kLayoutHeight - r.y() - r.height()) / kCardRatio),
                  truncated(r.width() / kCardRatio), truncated(r.height() / kCardRatio));
}

bool startWith(const QString& text, const QString& prefix) {
    return !prefix.isEmpty() && text.startsWith(prefix);
}

bool endWith(const QString& text, const QString& suffix) {
    return !suffix.isEmpty() && text.endsWith(suffix);
}

bool contain(const QString& text, const QString& needle) {
    if (needle.isNull()) {
        return false;
    }
    if (needle.isEmpty()) {
        return true;
    }
    return foldForSearch(text).contains(foldForSearch(needle));
}

QString stringByAllowingOnlyCharactersInSet(const QString& text, const std::function<bool(QChar)>& allowed) {
    QString out;
    for (const QChar c : text) {
        if (allowed && allowed(c)) {
            out.append(c);
        }
    }
    return out;
}

QString securedText(const QString& text) {
    return QString(text.size(), QChar(0x2022));
}

QString truncateMiddleFromNbChar(const QString& text, int n) {
    if (n < 0 || text.size() <= n + 3) {
        return text;
    }
    const int m = (n + 3) / 2;
    return text.left(m) + QStringLiteral("...") + text.right(m);
}

QString lowercaseFirstLetter(const QString& text) {
    return text.isEmpty() ? text : text.left(1).toLower() + text.mid(1);
}

QString uppercaseFirstLetter(const QString& text) {
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

int numberOfOccurrencesOfString(const QString& text, const QString& needle) {
    const QString folded = foldForSearch(needle);
    if (folded.isEmpty()) {
        return 0;
    }
    const QString hay = foldForSearch(text);
    int count = 0;
    for (qsizetype at = hay.indexOf(folded); at >= 0; at = hay.indexOf(folded, at + folded.size())) {
        ++count;
    }
    return count;
}

} // namespace StringUtil
