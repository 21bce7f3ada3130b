#pragma once

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <functional>

class QLabel;
class QLineEdit;
class QWidget;

// The look of text fields: nil-safe text, the check and cross marks of validation, the colours of view and edit
// mode from a field's configuration, and the fitting of a card field's font to its frame.
class TextFieldAppearance {
public:
    static void setTextValue(QLabel* label, const QString& text);
    static void setTextValue(QLineEdit* field, const QString& text);
    // ✔ in green when valid, ✗ in red when not.
    static void setTextFieldInValidateMode(QLabel* mark, bool valid);

    // The configuration dictionary attached to a field.
    static void setConfig(QWidget* field, const QVariantMap& config);
    [[nodiscard]] static QVariantMap config(const QWidget* field);
    [[nodiscard]] static QString backgroundFieldType(const QWidget* field);
    [[nodiscard]] static bool needWhiteBackgroundForEditMode(const QWidget* field, bool editMode);
    [[nodiscard]] static bool needBackgroundForEditMode(const QWidget* field, bool editMode);
    [[nodiscard]] static QColor colorForBackgroundForEditMode(const QWidget* field, bool editMode);
    [[nodiscard]] static QColor colorForTextEditMode(const QWidget* field, bool editMode, bool darkBackground);
    [[nodiscard]] static bool needBezzleForEditMode(bool editMode) { return editMode; }
    static void setBackgroundBackgroundFieldEditMode(QLineEdit* field, bool editMode);
    static void setStyleUnderEditMode(QLineEdit* field, bool editMode);

    // The natural size of a text in a font, measured within a size limit.
    using Measure = std::function<QSize(const QString& text, const QFont& font)>;
    // The point size (12 to 30, in steps of 0.1) that card fields give their text: an empty field takes the
    // largest size whose line fits the height; a text too wide shrinks until it fits (when even 12 is too wide,
    // the largest size that fits the height, and the text is cut); a narrow text grows until it reaches the
    // width or the height. `currentSize` is the size the field has now.
    [[nodiscard]] static double fittedFontSize(const QString& text, const QSize& frame, double currentSize,
                                               const Measure& measure);
    static void autoAdjustFontSize(QLineEdit* field);
    static void autoAdjustFontSize(QLabel* label);
    // Height = the wrapped text's height for the label's width, plus 20.
    static void autoAdjustHeight(QLabel* label);

private:
    static void fitFont(QWidget* field, const QString& text);
};
