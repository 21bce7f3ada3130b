#include "model/text/FontUtils.h"

#include "model/text/iconFont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QMutex>

namespace FontUtils {

namespace {

// Asking the font database whether a family is installed goes through the font configuration each time, and the
// card fields ask for every size they try: the answers are remembered (the installed fonts do not change while the
// program runs). Card pictures are drawn on other threads too, hence the lock.
bool isInstalled(const QString& family) {
    static QMutex mutex;
    static QHash<QString, bool> answers;
    QMutexLocker lock(&mutex);
    auto known = answers.constFind(family);
    if (known == answers.constEnd())
        known = answers.insert(family, QFontDatabase::hasFamily(family));
    return *known;
}

} // namespace

QFont fontCustomWithName(const QString& name, double pointSize) {
    const double size = pointSize > 0 ? pointSize : 12.0;
    if (name == QLatin1String(iconFont::kFamily)) {
        if (auto icons = iconFont::iconFontAtSize(size)) {
            return *icons;
        }
    } else if (!name.isEmpty() && isInstalled(name)) {
        QFont font(name);
        font.setPointSizeF(size);
        return font;
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(size);
    return font;
}

#define QV_NAMED_FONT(function, family)                                                                                \
    QFont function(double pointSize) {                                                                                 \
        return fontCustomWithName(QStringLiteral(family), pointSize);                                                  \
    }

QV_NAMED_FONT(icomoonWithSize, "icomoon")
QV_NAMED_FONT(lucidaGrandeWithSize, "Lucida Grande")
QV_NAMED_FONT(lucidaGrandeBoldWithSize, "Lucida Grande Bold")
QV_NAMED_FONT(myriadWithSize, "Myriad Pro")
QV_NAMED_FONT(myriadBoldWithSize, "Myriad Pro Bold")
QV_NAMED_FONT(myriadBoldCondensedWithSize, "Myriad Pro Bold Condensed")
QV_NAMED_FONT(myriadBoldCondensedItalicWithSize, "Myriad Pro Bold Condensed Italic")
QV_NAMED_FONT(myriadCondensedWithSize, "Myriad Pro Condensed")
QV_NAMED_FONT(myriadCondensedItalicWithSize, "Myriad Pro Condensed Italic")
QV_NAMED_FONT(myriadItalicWithSize, "Myriad Pro Italic")
QV_NAMED_FONT(myriadSemiboldWithSize, "Myriad Pro Semibold")
QV_NAMED_FONT(myriadSemiboldItalicWithSize, "Myriad Pro Semibold Italic")
QV_NAMED_FONT(helveticaWithSize, "Helvetica")
QV_NAMED_FONT(helveticaLightWithSize, "Helvetica Light")
QV_NAMED_FONT(helveticaLightObliqueWithSize, "Helvetica Light Oblique")
QV_NAMED_FONT(helveticaObliqueWithSize, "Helvetica Oblique")
QV_NAMED_FONT(helveticaBoldWithSize, "Helvetica Bold")
QV_NAMED_FONT(helveticaBoldObliqueWithSize, "Helvetica Bold Oblique")

#undef QV_NAMED_FONT

} // namespace FontUtils
