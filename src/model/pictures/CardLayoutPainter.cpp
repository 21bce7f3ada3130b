/*
 * Turns a layout dictionary and a map of field texts into a painted card, and sets document
 * pictures into framed previews. Card images go through render(), which sizes an image and hands
 * it to paint(); paint() walks the layout entries in order, so later entries cover earlier ones.
 * Value texts pass through shownText() before they are measured, which keeps masking and
 * protection ahead of fitting and eliding. shownTexts() uses the same step, so its texts agree
 * with the card apart from that shortening. Document previews take a separate path and read no
 * layout.
 */
#include "model/pictures/CardLayoutPainter.h"

#include "model/pictures/CardLayouts.h"
#include "model/text/FontUtils.h"
#include "model/text/StringUtil.h"
#include "store/resources/LocaleManager.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

namespace {

constexpr double kCornerRadius = 20.0; // at the layout width
constexpr double kMinimumFontScale = 0.6;
// A row of bullets is never cut short (that would look like a different secret): it may shrink further.
constexpr double kMinimumBulletScale = 0.25;

Qt::Alignment alignmentFromString(const QString& name) {
    if (name == u"AlignmentCenter") {
        return Qt::AlignHCenter;
    }
    if (name == u"AlignmentRight") {
        return Qt::AlignRight;
    }
    if (name == u"AlignmentJustified") {
        return Qt::AlignJustify;
    }
    return Qt::AlignLeft;
}

// Maps a frame from layout units to the target, with separate factors for the two axes. On a card
// 392 wide sx is about 0.726, so a frame starting at x = 100 starts about 72.6 to the right of the
// origin.
QRectF scaled(const QString& frame, double sx, double sy, const QPointF& origin) {
    const QRectF r = StringUtil::CGRectFromString(frame);
    return QRectF(origin.x() + r.x() * sx, origin.y() + r.y() * sy, r.width() * sx, r.height() * sy);
}

QFont fontFor(const QVariantMap& view, double scale, double defaultSize) {
    const QVariantMap description = view.value(QStringLiteral("font")).toMap();
    const double size = description.value(QStringLiteral("fontSize"), defaultSize).toDouble() * scale;
    QString name = description.value(QStringLiteral("fontName")).toString();
    QFont font = FontUtils::fontCustomWithName(name, 12);
    // The weight is taken from the font name, because the description is read for a name and a
    // size only.
    if (name.contains(QStringLiteral("Bold"), Qt::CaseInsensitive)) {
        font.setBold(true);
    }
    // Qt accepts only pixel sizes above zero, so a very small target still gets a font of one
    // pixel.
    font.setPixelSize(std::max(1, qRound(size)));
    return font;
}

// Shrinks a single-line font until the text fits the width, down to a floor; the rest is elided.
QFont fitted(QFont font, const QString& text, double width) {
    const int original = font.pixelSize();
    // U+2022 is the bullet that displayText() and shownText() fill masked values with; a text
    // counts as a bullet row only when it holds nothing else.
    const bool bullets = !text.isEmpty() && text.count(QChar(0x2022)) == text.size();
    // From 20 pixels, ordinary text may shrink to 12 and a bullet row to 5.
    const int floor = std::max(1, qRound(original * (bullets ? kMinimumBulletScale : kMinimumFontScale)));
    // Measures again after each single pixel step, since text width does not shrink exactly in
    // proportion to the font size. A text that fits at once keeps its size.
    while (font.pixelSize() > floor && QFontMetricsF(font).horizontalAdvance(text) > width) {
        font.setPixelSize(font.pixelSize() - 1);
    }
    return font;
}

// Draws the image over the whole frame, proportionally scaled and centred, cropping what overflows.
void drawCovering(QPainter& painter, const QRectF& frame, const QImage& image) {
    // The scaled picture is at least as large as the frame on both axes, and the source rectangle
    // takes its middle. A 1000 x 1000 picture on a 540 x 340 frame becomes 540 x 540, of which the
    // rows from 100 to 440 are drawn.
    const QImage scaledImage =
        image.scaled(frame.size().toSize(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    painter.drawImage(frame.topLeft(), scaledImage,
                      QRectF((scaledImage.width() - frame.width()) / 2, (scaledImage.height() - frame.height()) / 2,
                             frame.width(), frame.height()));
}

void drawPicturePlaceholder(QPainter& painter, const QRectF& frame, const QImage& picture, double scale) {
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(frame, 6 * scale, 6 * scale);
    // This clip replaces the card's own clip while the picture is drawn; the restore below brings
    // the card's clip back.
    painter.setClipPath(clip);
    if (!picture.isNull()) {
        drawCovering(painter, frame, picture);
    } else {
        painter.fillRect(frame, QColor(236, 239, 243));
        QPen pen(QColor(160, 168, 178));
        pen.setWidthF(2 * scale);
        painter.setPen(pen);
        // Head and shoulders are sized from the shorter side. In a 100 x 100 frame r is 18: the
        // head reaches from 20 to 56, and the shoulders start at 62 and end at 98, inside the
        // frame.
        const double r = std::min(frame.width(), frame.height()) * 0.18;
        const QPointF head(frame.center().x(), frame.top() + frame.height() * 0.38);
        painter.setBrush(QColor(200, 206, 214));
        painter.drawEllipse(head, r, r);
        // Qt counts pie angles in sixteenths of a degree, so this is the upper half of the
        // ellipse.
        painter.drawPie(QRectF(frame.center().x() - 2 * r, frame.top() + frame.height() * 0.62, 4 * r, 4 * r), 0,
                        180 * 16);
    }
    painter.restore();
    // The border is stroked after the picture's clip is gone, as that clip would cut off the outer
    // half of the line.
    painter.save();
    QPen border(QColor(0, 0, 0, 60));
    border.setWidthF(1.5 * scale);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, 6 * scale, 6 * scale);
    painter.restore();
}

} // namespace

// A null name and an empty one give different answers: null means dark labels, empty but not null
// means white ones. Callers have to keep the two apart.
bool CardLayoutPainter::labelIsOnDarkBackground(const QString& backgroundName) {
    if (backgroundName.isNull()) {
        return false;
    }
    // "_WTF_" does not contain "_WT_", so both marks have to be looked for. They may share an
    // underscore, as in "_WT_WTF_".
    if (backgroundName.contains(QStringLiteral("_WT_")) && backgroundName.contains(QStringLiteral("_WTF_"))) {
        return true;
    }
    return backgroundName.isEmpty();
}

bool CardLayoutPainter::needBackgroundField(const QString& backgroundName) {
    return backgroundName.contains(QStringLiteral("_WTF_")) || backgroundName.contains(QStringLiteral("_BKF_"));
}

QString CardLayoutPainter::displayText(const QString& type, const QString& value, bool maskSecrets) {
    // Comes before the masking so that an empty secret shows nothing rather than a row of bullets.
    if (value.isEmpty()) {
        return value;
    }
    if (maskSecrets && (type == u"Password" || type == u"Numeric Password")) {
        return QString(kBulletCount, QChar(0x2022));
    }
    if (type == u"Date" || type == u"MonthYear" || type == u"Time") {
        // The value has to match this pattern in full. Text that does not, such as one with a zone
        // suffix or free text, is shown as it was entered.
        const QDateTime when = QDateTime::fromString(value, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        if (!when.isValid()) {
            return value;
        }
        if (type == u"MonthYear") {
            return when.toString(QStringLiteral("MM/yyyy"));
        }
        // Dates and times follow the application's default locale; only the month and year form
        // above is the same everywhere.
        const QLocale locale;
        return type == u"Time" ? locale.toString(when.time(), QLocale::ShortFormat)
                               : locale.toString(when.date(), QLocale::ShortFormat);
    }
    return value;
}

// Picture fields get an entry here as well, unlike in shownTexts(). The sample text serves as the
// key for the translation, and if two entries share a field name the later one wins.
QHash<QString, QString> CardLayoutPainter::sampleValues(const QVariantMap& layout) {
    QHash<QString, QString> texts;
    for (const QVariant& entry : layout.value(QStringLiteral("xibStructure")).toList()) {
        const QVariantMap map = entry.toMap();
        const QString sample = map.value(QStringLiteral("defaultEnglishValue")).toString();
        texts.insert(map.value(QStringLiteral("fieldName")).toString(),
                     sample.isEmpty()
                         ? map.value(QStringLiteral("mainView")).toMap().value(QStringLiteral("text")).toString()
                         : LocaleManager::localizeString(sample, QStringLiteral("Default Value")));
    }
    return texts;
}

QString CardLayoutPainter::shownText(const QString& type, const QString& value, const Options& options) {
    // Protection comes before the type rules, so dates and plain texts turn into bullets too,
    // whatever maskSecrets says. An empty value stays empty.
    if (options.protectedCard) {
        return value.isEmpty() ? QString() : QString(kBulletCount, QChar(0x2022));
    }
    return displayText(type, value, options.maskSecrets);
}

QHash<QString, QString> CardLayoutPainter::shownTexts(const QVariantMap& layout, const QHash<QString, QString>& values,
                                                      const Options& options) {
    QHash<QString, QString> shown;
    for (const QVariant& entryValue : layout.value(QStringLiteral("xibStructure")).toList()) {
        const QVariantMap entry = entryValue.toMap();
        const QString type = entry.value(QStringLiteral("type")).toString();
        if (type == u"ImageButton") {
            continue;
        }
        const QString fieldName = entry.value(QStringLiteral("fieldName")).toString();
        // A field without a value still gets an entry, with an empty text.
        shown.insert(fieldName, shownText(type, values.value(fieldName), options));
    }
    return shown;
}

void CardLayoutPainter::paint(QPainter& painter, const QRectF& target, const QVariantMap& layout,
                              const QHash<QString, QString>& values, const Options& options) {
    const double sx = target.width() / CardLayouts::kLayoutWidth;
    const double sy = target.height() / CardLayouts::kLayoutHeight;
    // Clip, pen, brush, font and render hints all change below; the matching restore at the end
    // gives the caller its painter back as it was.
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);

    QPainterPath face;
    // Only the Rounded style has round corners. The radius scales with the width, giving about
    // 14.5 on a card 392 wide; a radius of zero makes the path a plain rectangle.
    const double radius = options.style == Style::Rounded ? kCornerRadius * sx : 0.0;
    face.addRoundedRect(target, radius, radius);
    painter.setClipPath(face);
    if (!options.background.isNull()) {
        drawCovering(painter, target, options.background);
    } else {
        painter.fillRect(target, QColor(70, 76, 84));
    }

    const QColor ink = options.labelsOnDarkBackground ? QColor(Qt::white) : QColor(20, 24, 28);
    const QVariantList entries = layout.value(QStringLiteral("xibStructure")).toList();
    for (const QVariant& entryValue : entries) {
        const QVariantMap entry = entryValue.toMap();
        const QString type = entry.value(QStringLiteral("type")).toString();
        const QVariantMap mainView = entry.value(QStringLiteral("mainView")).toMap();
        const QRectF valueFrame = scaled(mainView.value(QStringLiteral("frame")).toString(), sx, sy, target.topLeft());
        // Picture fields end here, so a label attached to one is not drawn.
        if (type == u"ImageButton") {
            drawPicturePlaceholder(painter, valueFrame, options.picture, sx);
            continue;
        }
        const QVariantMap label = entry.value(QStringLiteral("associatedField")).toMap();
        if (!label.isEmpty()) {
            const QRectF labelFrame = scaled(label.value(QStringLiteral("frame")).toString(), sx, sy, target.topLeft());
            const QString text = label.value(QStringLiteral("text")).toString().toUpper();
            // The font is fitted before the letter spacing is added, because the spacing widens
            // the text again. The eliding below measures the spaced font and cuts what no longer
            // fits.
            QFont font = fitted(fontFor(label, sx, 12), text, labelFrame.width());
            font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6 * sx);
            painter.setFont(font);
            QColor labelInk = ink;
            // Labels use the same ink as plain values but partly transparent, so that the values
            // stand out.
            labelInk.setAlphaF(0.72f);
            painter.setPen(labelInk);
            const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, labelFrame.width());
            painter.drawText(
                labelFrame,
                static_cast<int>(alignmentFromString(label.value(QStringLiteral("textAlignement")).toString()) |
                                 Qt::AlignVCenter),
                shown);
        }

        const QString fieldName = entry.value(QStringLiteral("fieldName")).toString();
        const QString text = shownText(type, values.value(fieldName), options);
        const bool box = options.whiteBoxes ||
                         mainView.value(QStringLiteral("backgroundFieldType")).toString() == u"whiteBackground";
        QRectF textFrame = valueFrame;
        QColor valueInk = ink;
        // The box is drawn before the check for an empty text, so an empty field still shows its
        // white box. Text on a box is dark even when the labels are white, and is inset by 6
        // layout units on each side.
        if (box) {
            painter.save();
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 255, 255, 235));
            painter.drawRoundedRect(valueFrame, 5 * sx, 5 * sx);
            painter.restore();
            textFrame = valueFrame.adjusted(6 * sx, 0, -6 * sx, 0);
            valueInk = QColor(20, 24, 28);
        }
        if (text.isEmpty()) {
            continue;
        }
        const Qt::Alignment alignment =
            alignmentFromString(mainView.value(QStringLiteral("textAlignement")).toString());
        painter.setPen(valueInk);
        QFont longFont = fontFor(mainView, sx, 17);
        longFont.setBold(false);
        // Wrapping needs room for at least two lines. A long text in a lower frame takes the other
        // branch and is shrunk and elided on a single line.
        if (type == u"Long String" && textFrame.height() >= 2 * QFontMetricsF(longFont).lineSpacing()) {
            const QFont& font = longFont;
            painter.setFont(font);
            QTextOption option(alignment | Qt::AlignTop);
            option.setWrapMode(QTextOption::WordWrap);
            painter.save();
            // IntersectClip keeps the card's outline in force; the default operation would replace
            // it and let text run over the rounded corners.
            painter.setClipRect(textFrame, Qt::IntersectClip);
            painter.drawText(textFrame.adjusted(0, 4 * sy, 0, 0), text, option);
            painter.restore();
        } else {
            const QFont font = fitted(fontFor(mainView, sx, 19), text, textFrame.width());
            painter.setFont(font);
            // At the smallest allowed size the text can still be wider than the frame, so it is
            // cut here with an ellipsis.
            const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, textFrame.width());
            painter.drawText(textFrame, static_cast<int>(alignment | Qt::AlignVCenter), shown);
        }
    }
    // The edge line lies on the outline itself, where the face clip would eat into it.
    painter.setClipping(false);
    if (options.style != Style::Frameless) {
        QPen edge(QColor(0, 0, 0, 50));
        edge.setWidthF(1.0);
        painter.setPen(edge);
        painter.setBrush(Qt::NoBrush);
        // Moving in by half a unit keeps the whole line, which is one unit wide, inside the
        // target.
        painter.drawRoundedRect(target.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    painter.restore();
}

QImage CardLayoutPainter::render(int width, const QVariantMap& layout, const QHash<QString, QString>& values,
                                 const Options& options) {
    // A width of 392 gives 246.8, rounded to 247, which matches kCardHeight.
    const int height = qRound(width * CardLayouts::kLayoutHeight / CardLayouts::kLayoutWidth);
    // A width of zero or less still yields an image of at least one pixel, since QPainter cannot
    // paint on a null image.
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QRectF(0, 0, image.width(), image.height()), layout, values, options);
    return image;
}

QImage CardLayoutPainter::renderCard(const QVariantMap& layout, const QHash<QString, QString>& values,
                                     const Options& options) {
    return render(kCardWidth, layout, values, options);
}

QImage CardLayoutPainter::renderPictureCard(const QImage& picture, Style style) {
    Options options;
    options.background = picture;
    options.style = style;
    // An empty layout has no entries, so paint() draws only the background and the edge of the
    // style.
    return renderCard(QVariantMap(), {}, options);
}

QImage CardLayoutPainter::renderDocumentPreview(PreviewStyle style, const QImage& document, const QImage& mask,
                                                const QImage& shadow, const QSize& size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF whole(0, 0, size.width(), size.height());
    const double sx = whole.width() / CardLayouts::kLayoutWidth;
    const double sy = whole.height() / CardLayouts::kLayoutHeight;
    // The window of each frame picture, in the layout space.
    const auto area = [&](double x, double y, double w, double h) { return QRectF(x * sx, y * sy, w * sx, h * sy); };
    // Scales the picture up or down to fit the frame, centred, and returns where it was drawn; a
    // null picture draws nothing and returns an empty rectangle. A 540 x 270 picture in the 324 x
    // 292 window becomes 324 x 162 with its corner at (108, 89) in layout units.
    const auto fit = [&](const QImage& picture, const QRectF& frame) {
        if (picture.isNull()) {
            return QRectF();
        }
        const QSizeF fitted = QSizeF(picture.size()).scaled(frame.size(), Qt::KeepAspectRatio);
        const QRectF target(frame.center().x() - fitted.width() / 2, frame.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        painter.drawImage(target, picture);
        return target;
    };
    // The frame pictures' shadows fall around them: drawn first, then the frame, then the document in its window.
    const auto framed = [&](const QRectF& window) {
        // Both layers cover the whole preview, not just the window, so their pictures have to be
        // made for the card's proportions. Either may be null and is then skipped.
        if (!shadow.isNull()) {
            painter.drawImage(whole, shadow);
        }
        if (!mask.isNull()) {
            painter.drawImage(whole, mask);
        }
        painter.save();
        // Limits the document to its window; the restore lifts the limit again.
        painter.setClipRect(window);
        drawCovering(painter, window, document);
        painter.restore();
    };
    switch (style) {
    case PreviewStyle::NoStyle:
        drawCovering(painter, whole, document);
        break;
    case PreviewStyle::IconStyle: {
        // A page or an icon keeps its proportions, centred, with a soft edge so a white page shows on white.
        const QRectF page = fit(document, area(108, 24, 324, 292));
        // Only two opposite corner pixels are tested. An icon with clear corners gets no edge
        // line, while a page filled to its corners does. The null check comes first because there
        // are no pixels to read otherwise.
        const bool opaque = !document.isNull() && document.pixelColor(0, 0).alpha() == 255 &&
                            document.pixelColor(document.width() - 1, document.height() - 1).alpha() == 255;
        if (opaque) {
            QPen edge(QColor(0, 0, 0, 60));
            edge.setWidthF(1.0);
            painter.setPen(edge);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(page.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        break;
    }
    case PreviewStyle::PhotoBorder:
        framed(area(82, 42, 376, 256));
        break;
    case PreviewStyle::VideoBorder:
        framed(area(40, 68, 460, 204));
        break;
    case PreviewStyle::WhiteBook:
        framed(area(162, 40, 204, 270));
        break;
    }
    // Finishes painting before the image is handed out.
    painter.end();
    return image;
}
