#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QTextLayout>

// A text with character formats over ranges, for labels drawn with mixed fonts (section headers with a glyph).
// Every range operation takes a start and a LENGTH; a range is clipped to the text. Later formats win where
// ranges overlap. A shadow is kept as two format properties (colour and offset) for the painter that draws it.
class AttributedText {
public:
    static constexpr int kShadowColorProperty = QTextFormat::UserProperty + 1;
    static constexpr int kShadowOffsetProperty = QTextFormat::UserProperty + 2;

    explicit AttributedText(const QString& text = QString()) : m_text(text) {}

    [[nodiscard]] const QString& text() const { return m_text; }
    [[nodiscard]] const QList<QTextLayout::FormatRange>& formats() const { return m_formats; }
    // The merged format at one character.
    [[nodiscard]] QTextCharFormat formatAt(int index) const;

    void setFont(const QFont& font, int start, int length);
    void setColor(const QColor& color, int start, int length);
    void setShadowWithColor(const QColor& color, const QPointF& offset, int start, int length);
    void setBaseLineOffset(float offset, int start, int length);
    // Glyph and two blanks in the icon font at 13 points when withIcon, the title in the header font, and a soft
    // white shadow one point below over the whole text.
    void defaultTableSectionHeaderStyleWithIcon(bool withIcon);

private:
    void apply(const QTextCharFormat& format, int start, int length);

    QString m_text;
    QList<QTextLayout::FormatRange> m_formats;
};
