/*
 * Gathers character formats over ranges of one text. Each setter builds a format holding just the
 * property it is about and passes it to apply, which clips the range and appends it to a list.
 * Merging waits until formatAt walks that list in order, so the order of calls decides which value
 * wins.
 */
#include "model/text/AttributedText.h"

#include "model/text/FontUtils.h"
#include "model/text/iconFont.h"

#include <algorithm>

void AttributedText::apply(const QTextCharFormat& format, int start, int length) {
    const int size = static_cast<int>(m_text.size());
    // With 5 characters, start 3 and length 10 give 3 to 5, and start -2 and length 4 give 0 to 2.
    // A range wholly outside comes out empty and is not stored.
    const int from = std::clamp(start, 0, size);
    const int to = std::clamp(start + std::max(length, 0), from, size);
    if (to <= from) {
        return;
    }
    m_formats.append(QTextLayout::FormatRange{from, to - from, format});
}

QTextCharFormat AttributedText::formatAt(int index) const {
    QTextCharFormat merged;
    for (const auto& range : m_formats) {
        if (index >= range.start && index < range.start + range.length) {
            merged.merge(range.format);
        }
    }
    return merged;
}

void AttributedText::setFont(const QFont& font, int start, int length) {
    QTextCharFormat format;
    format.setFont(font);
    apply(format, start, length);
}

void AttributedText::setColor(const QColor& color, int start, int length) {
    QTextCharFormat format;
    format.setForeground(color);
    apply(format, start, length);
}

void AttributedText::setShadowWithColor(const QColor& color, const QPointF& offset, int start, int length) {
    QTextCharFormat format;
    format.setProperty(kShadowColorProperty, color);
    format.setProperty(kShadowOffsetProperty, offset);
    apply(format, start, length);
}

void AttributedText::setBaseLineOffset(float offset, int start, int length) {
    QTextCharFormat format;
    format.setBaselineOffset(offset);
    apply(format, start, length);
}

void AttributedText::defaultTableSectionHeaderStyleWithIcon(bool withIcon) {
    const int length = static_cast<int>(m_text.size());
    // A text shorter than 3 is harmless: the title range then has a negative length, which apply
    // drops.
    const int k = withIcon ? 3 : 0;
    if (k > 0) {
        setFont(FontUtils::icomoonWithSize(13), 0, k);
    }
    setFont(FontUtils::myriadSemiboldWithSize(13), k, length - k);
    setBaseLineOffset(0, k, length - k);
    QColor white(255, 255, 255);
    white.setAlphaF(0.5f);
    setShadowWithColor(white, QPointF(0, -1), 0, length);
}
