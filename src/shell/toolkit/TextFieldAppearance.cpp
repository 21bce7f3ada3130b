/*
 * Styles labels and line edits through static functions that keep no state of their own: a field's
 * configuration lives in a dynamic property on the widget, and the background and text colours are
 * derived from it at each call. Font fitting is a search over point sizes that receives its
 * measuring function as a parameter; fitFont feeds it real font metrics and puts the result on the
 * widget.
 */
#include "shell/toolkit/TextFieldAppearance.h"

#include "shell/toolkit/ColorQuiVern.h"

#include "model/text/FontUtils.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>

namespace {

constexpr const char* kConfigProperty = "quivernFieldConfig";
constexpr int kMinTenths = 120;
constexpr int kMaxTenths = 300;

// The box is far larger than a field, and no wrap flag is passed, so only line breaks in the text
// itself start new lines.
QSize measureWithFontMetrics(const QString& text, const QFont& font) {
    const QFontMetrics metrics(font);
    return metrics.boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignLeft | Qt::AlignTop, text).size();
}

} // namespace

void TextFieldAppearance::setTextValue(QLabel* label, const QString& text) {
    if (!label)
        return;
    // Values come from the user and from stored data: never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text.isNull() ? QString() : text);
}

void TextFieldAppearance::setTextValue(QLineEdit* field, const QString& text) {
    if (field)
        field->setText(text.isNull() ? QString() : text);
}

void TextFieldAppearance::setTextFieldInValidateMode(QLabel* mark, bool valid) {
    if (!mark)
        return;
    mark->setTextFormat(Qt::PlainText);
    mark->setText(valid ? QStringLiteral("\u2714") : QStringLiteral("\u2717"));
    QPalette palette = mark->palette();
    // WindowText is the palette role a QLabel draws its text with.
    palette.setColor(QPalette::WindowText, valid ? ColorQuiVern::greenForOKColor() : ColorQuiVern::redForBadColor());
    mark->setPalette(palette);
}

void TextFieldAppearance::setConfig(QWidget* field, const QVariantMap& config) {
    if (field)
        field->setProperty(kConfigProperty, config);
}

QVariantMap TextFieldAppearance::config(const QWidget* field) {
    // A field without the property yields an invalid QVariant, whose toMap() is empty, so it
    // simply counts as not configured.
    return field ? field->property(kConfigProperty).toMap() : QVariantMap();
}

QString TextFieldAppearance::backgroundFieldType(const QWidget* field) {
    return config(field).value(QStringLiteral("backgroundFieldType")).toString();
}

// The mode is ignored: a field configured with whiteBackground is white in view mode too.
bool TextFieldAppearance::needWhiteBackgroundForEditMode(const QWidget* field, bool) {
    return backgroundFieldType(field) == QLatin1String("whiteBackground");
}

bool TextFieldAppearance::needBackgroundForEditMode(const QWidget* field, bool editMode) {
    return needWhiteBackgroundForEditMode(field, editMode) || editMode;
}

QColor TextFieldAppearance::colorForBackgroundForEditMode(const QWidget* field, bool editMode) {
    // The second result is an invalid QColor, so a caller can tell "no fill" from white with
    // isValid().
    return needWhiteBackgroundForEditMode(field, editMode) ? QColor(Qt::white) : QColor();
}

QColor TextFieldAppearance::colorForTextEditMode(const QWidget* field, bool editMode, bool darkBackground) {
    if (needWhiteBackgroundForEditMode(field, editMode))
        return Qt::black;
    return darkBackground ? Qt::white : Qt::black;
}

void TextFieldAppearance::setBackgroundBackgroundFieldEditMode(QLineEdit* field, bool) {
    if (!field)
        return;
    field->setFrame(false);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
}

void TextFieldAppearance::setStyleUnderEditMode(QLineEdit* field, bool editMode) {
    if (!field)
        return;
    // Only the read-only flag follows the mode; the frame is off and the base transparent in both.
    field->setReadOnly(!editMode);
    setBackgroundBackgroundFieldEditMode(field, editMode);
}

double TextFieldAppearance::fittedFontSize(const QString& text, const QSize& frame, double currentSize,
                                           const Measure& measure) {
    // Sizes are counted in tenths of a point, so the steps never drift.
    auto natural = [&](int tenths) { return measure(text, FontUtils::helveticaWithSize(tenths / 10.0)); };
    // Walks down from 30.0 and ignores the width. 12.0 comes back even when it is still too tall,
    // so the loop always ends.
    auto largestFittingHeight = [&] {
        int tenths = kMaxTenths;
        while (natural(tenths).height() > frame.height() && tenths > kMinTenths)
            --tenths;
        return tenths;
    };

    if (text.isEmpty())
        return largestFittingHeight() / 10.0;

    int applied = qRound(currentSize * 10.0);
    // The current size only picks the branch and is the first candidate. If it does not fit, the
    // search restarts from the top of the range: with 14.0 too wide, 29.9 is tried next, then
    // 29.8, down to 12.0 at the lowest.
    if (natural(applied).width() >= frame.width()) {
        int counter = kMaxTenths;
        auto fits = [&](int tenths) {
            const QSize size = natural(tenths);
            return size.width() <= frame.width() && size.height() <= frame.height();
        };
        while (!fits(applied) && counter > kMinTenths)
            applied = --counter;
        // True only when the search ended at 12.0 with the text still too wide; the height alone
        // decides then. If just the height is too large, 12.0 stays.
        if (natural(applied).width() > frame.width())
            applied = largestFittingHeight();
        return applied / 10.0;
    }

    // Growing restarts from the bottom: with room left at 20.0, the next size tried is 12.1. The
    // result is the first size that reaches or passes the frame in one direction, or 30.0. A
    // current size that already reaches the height is returned unchanged.
    int counter = kMinTenths;
    for (;;) {
        const QSize size = natural(applied);
        if (!(size.width() < frame.width() && size.height() < frame.height() && counter < kMaxTenths))
            break;
        applied = ++counter;
    }
    return applied / 10.0;
}

// The widget's present size is the frame, so its geometry has to be set before the call.
void TextFieldAppearance::fitFont(QWidget* field, const QString& text) {
    if (field) {
        field->setFont(FontUtils::helveticaWithSize(
            fittedFontSize(text, field->size(), field->font().pointSizeF(), measureWithFontMetrics)));
    }
}

void TextFieldAppearance::autoAdjustFontSize(QLineEdit* field) {
    if (field)
        fitFont(field, field->text());
}

void TextFieldAppearance::autoAdjustFontSize(QLabel* label) {
    if (label)
        fitFont(label, label->text());
}

void TextFieldAppearance::autoAdjustHeight(QLabel* label) {
    if (!label)
        return;
    const QFontMetrics metrics(label->font());
    const int height =
        metrics.boundingRect(QRect(0, 0, label->width(), 20000), Qt::TextWordWrap | Qt::AlignLeft, label->text())
            .height();
    // Position and width stay, so only the lower edge moves: wrapped text 48 pixels high gives a
    // label of 68.
    label->setGeometry(label->x(), label->y(), label->width(), height + 20);
}
