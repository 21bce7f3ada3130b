/*
 * Builds the widgets of one card field, fills them from stored values and reads them back. Both
 * factories run the constructor, buildValueView, buildLabel where there is a label, and
 * buildActionViews last. buildValueView makes one of four value widgets, and the later methods
 * choose their path by which of those pointers is set. The widgets belong to the card's widget and
 * are held through QPointer, so they may be destroyed before the field is.
 */
#include "browser/detail/FieldViewController.h"

#include "browser/detail/FieldDateFormat.h"
#include "browser/detail/MacPreviewStructureFactory.h"

#include "shell/toolkit/TextFieldAppearance.h"
#include "store/files/iOSMacImage.h"

#include "model/text/iconFont.h"
#include "store/resources/LocaleManager.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

namespace {

// Matches exact names; a missing layout entry arrives as an empty name and gives left alignment.
// The result is horizontal only, so callers add the vertical part.
Qt::Alignment alignmentFrom(const QString& name) {
    if (name == u"AlignmentCenter")
        return Qt::AlignHCenter;
    if (name == u"AlignmentRight")
        return Qt::AlignRight;
    if (name == u"AlignmentJustified")
        return Qt::AlignJustify;
    return Qt::AlignLeft;
}

// The layout's texts are translated through the "XIB" table under "<layout>-L-<text>"; without an entry the text
// stays as written.
QString layoutText(const QString& xibName, const QString& kind, const QString& text) {
    if (text.isEmpty())
        return text;
    // The three-argument arg() fills all markers in one pass, so a layout text that itself
    // contains "%1" is not expanded again.
    const QString key = QStringLiteral("%1-%2-%3").arg(xibName, kind, text);
    const QString translated = LocaleManager::localizeString(key, QStringLiteral("XIB"));
    // An empty answer and the key handed back both count as no translation; otherwise a key such
    // as "Login-L-User" would appear on the card.
    return translated.isEmpty() || translated == key ? text : translated;
}

// The pictogram of the icon font for the hover box's buttons, or the word when the font has none.
QString glyphOr(const QString& iconName, const QString& word) {
    const QString glyph = iconFont::stringForIconName(iconName);
    return glyph.isEmpty() ? word : glyph;
}

} // namespace

// Makes no widgets and passes no QObject parent: the `parent` given to the factories owns the
// views, while whoever receives the field has to delete it.
FieldViewController::FieldViewController(QString fieldName, int order, QString type, bool editMode)
    : fieldName_(std::move(fieldName)), order_(order), type_(std::move(type)), editMode_(editMode) {}

FieldViewController::~FieldViewController() {
    // The popover was opened from one of the field's widgets, so it is closed before they are
    // deleted.
    dropPopover();
    removeViews();
}

FieldViewController* FieldViewController::fieldWithStructureInfo(const QVariantMap& entry, bool darkBackground,
                                                                 bool editMode, const QString& xibName,
                                                                 QWidget* parent) {
    auto* field = new FieldViewController(entry.value(QStringLiteral("fieldName")).toString(),
                                          entry.value(QStringLiteral("tag")).toInt(),
                                          entry.value(QStringLiteral("type")).toString(), editMode);
    const QVariantMap mainView = entry.value(QStringLiteral("mainView")).toMap();
    const QRect valueFrame = MacPreviewStructureFactory::cardFrame(mainView.value(QStringLiteral("frame")).toString());
    if (mainView.value(QStringLiteral("backgroundFieldType")).toString() == u"whiteBackground") {
        // Created before the value view and the label, because later siblings are stacked on top
        // and the box has to lie beneath them.
        field->whiteBox_ = new QWidget(parent);
        field->whiteBox_->setObjectName(QStringLiteral("fieldBox"));
        field->whiteBox_->setGeometry(valueFrame.adjusted(-2, -1, 2, 1));
        field->whiteBox_->setStyleSheet(QStringLiteral("#fieldBox { background: white; border-radius: 3px; }"));
        // From here on the value, the label and the action views all get the colours for a light
        // background, whatever the card's own is.
        darkBackground = false;
    }
    QVariantMap valueEntry = mainView;
    // Only the placeholder is replaced, in a copy of the entry; font and alignment reach
    // buildValueView as the layout gives them.
    valueEntry.insert(
        QStringLiteral("placeHolder"),
        layoutText(xibName, QStringLiteral("TP"), mainView.value(QStringLiteral("placeHolder")).toString()));
    // The field named "addNote" is multi-line whatever its text type.
    field->buildValueView(valueFrame, valueEntry, darkBackground,
                          field->type_ == u"Long String" || field->fieldName_ == u"addNote", parent);
    const QVariantMap labelEntry = entry.value(QStringLiteral("associatedField")).toMap();
    if (!labelEntry.isEmpty()) {
        field->buildLabel(MacPreviewStructureFactory::cardFrame(labelEntry.value(QStringLiteral("frame")).toString()),
                          layoutText(xibName, QStringLiteral("L"), labelEntry.value(QStringLiteral("text")).toString()),
                          labelEntry, darkBackground, parent);
    }
    // Has to come after buildValueView: it narrows or covers the line editor made there, and it
    // sets actions_, which setDataValueFromDictionary reads for a picture.
    field->buildActionViews(true, darkBackground);
    return field;
}

FieldViewController* FieldViewController::fieldWithFieldName(const QString& fieldName, int order, const QString& type,
                                                             const QString& label, const QRect& valueFrame,
                                                             const QRect& labelFrame, bool editMode, bool multiline,
                                                             QWidget* parent) {
    auto* field = new FieldViewController(fieldName, order, type, editMode);
    // The empty entry means left alignment and no placeholder.
    field->buildValueView(valueFrame, {}, false, multiline, parent);
    if (!label.isEmpty())
        field->buildLabel(labelFrame, label, {}, false, parent);
    field->buildActionViews(false, false);
    return field;
}

// Tests for a picture, then for several lines, then for edit mode, and returns after each, so the
// display field is left for a single line outside edit mode. `parent` must not be null, since its
// font is read.
void FieldViewController::buildValueView(const QRect& frame, const QVariantMap& viewEntry, bool darkBackground,
                                         bool multiline, QWidget* parent) {
    QFont font = MacPreviewStructureFactory::cardFont(viewEntry.value(QStringLiteral("font")).toMap(), parent->font());
    const Qt::Alignment alignment = alignmentFrom(viewEntry.value(QStringLiteral("textAlignement")).toString());
    const QString placeholder = viewEntry.value(QStringLiteral("placeHolder")).toString();
    const QString textColour = darkBackground ? QStringLiteral("white") : QStringLiteral("black");

    if (type_ == u"ImageButton") {
        picture_ = new QLabel(parent);
        picture_->setObjectName(fieldName_);
        picture_->setGeometry(frame);
        picture_->setAlignment(Qt::AlignCenter);
        return;
    }
    if (multiline) {
        textEditor_ = new QPlainTextEdit(parent);
        textEditor_->setObjectName(fieldName_);
        textEditor_->setGeometry(frame);
        textEditor_->setFont(font);
        // One widget class serves both modes here; outside edit mode it is made read-only,
        // frameless and transparent to look like text on the card.
        textEditor_->setReadOnly(!editMode_);
        textEditor_->setPlaceholderText(editMode_ ? placeholder : QString());
        textEditor_->setFrameShape(editMode_ ? QFrame::StyledPanel : QFrame::NoFrame);
        if (!editMode_)
            textEditor_->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(textColour));
        return;
    }
    if (editMode_) {
        lineEditor_ = new QLineEdit(parent);
        lineEditor_->setObjectName(fieldName_);
        lineEditor_->setGeometry(frame);
        lineEditor_->setFont(font);
        lineEditor_->setAlignment(alignment | Qt::AlignVCenter);
        lineEditor_->setPlaceholderText(placeholder);
        // A secret being edited stays masked except while it has the focus, with the same small bullets as outside
        // edit mode (the style's large discs do not fit a card field).
        if (isSecureText(type_) || isPinText(type_)) {
            lineEditor_->setEchoMode(QLineEdit::PasswordEchoOnEdit);
            lineEditor_->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
        }
        return;
    }
    display_ = new TextFieldWithContextualMenu(parent);
    display_->setObjectName(fieldName_);
    display_->setGeometry(frame);
    display_->setFont(font);
    display_->setAlignment(alignment | Qt::AlignVCenter);
    display_->setIsPassword(isSecureText(type_));
    display_->setIsPin(isPinText(type_));
    // Names this object as the source of the hover box's buttons, which copyButtonFor and
    // showButtonFor build.
    display_->setContextualDataSource(this);
    display_->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(textColour));
}

void FieldViewController::buildLabel(const QRect& frame, const QString& text, const QVariantMap& viewEntry,
                                     bool darkBackground, QWidget* parent) {
    label_ = new QLabel(parent);
    label_->setObjectName(fieldName_ + QStringLiteral("Label"));
    // Without this QLabel would guess the format, and a text such as "<b>" could be taken as
    // markup instead of being shown.
    label_->setTextFormat(Qt::PlainText);
    label_->setText(text);
    label_->setGeometry(frame);
    label_->setFont(
        MacPreviewStructureFactory::cardFont(viewEntry.value(QStringLiteral("font")).toMap(), parent->font()));
    label_->setAlignment(alignmentFrom(viewEntry.value(QStringLiteral("textAlignement")).toString()) |
                         Qt::AlignVCenter);
    label_->setStyleSheet(
        QStringLiteral("color: %1;").arg(darkBackground ? QStringLiteral("white") : QStringLiteral("#333333")));
}

void FieldViewController::setDataValueFromDictionary(const QVariantMap& entry, const QVariantMap& additionnalInfo) {
    const QString stored = entry.value(QStringLiteral("text")).toString();
    const QString shown = FieldDateFormat::displayText(type_, stored);
    if (picture_) {
        const QImage icon = additionnalInfo.value(QStringLiteral("iconImage")).value<QImage>();
        icon_ = icon;
        // Filling the field again forgets an earlier choice, so toAdditionnalInfo returns a
        // picture without an address only if it was chosen after this point.
        pictureChosen_ = false;
        iconURL_ = additionnalInfo.value(QStringLiteral("iconURL")).toString();
        // Being edited, a field without a picture shows the placeholder that invites a search.
        const QImage shown = icon.isNull() && editMode_ && actions_.testFlag(FieldActions::PictureSearch)
                                 ? iOSMacImage::imageNamed(QStringLiteral("NoImage-rectangle.png"))
                                 : icon;
        if (!shown.isNull())
            picture_->setPixmap(
                QPixmap::fromImage(shown).scaled(picture_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        // Visibility is settled here because hideIfNotNecessaryEditMode leaves picture fields
        // alone.
        picture_->setVisible(editMode_ || !icon.isNull());
    } else if (textEditor_) {
        textEditor_->setPlainText(shown);
    } else if (lineEditor_) {
        lineEditor_->setText(shown);
        // setText leaves the cursor at the end, which would scroll a long value to its tail;
        // position 0 shows its beginning.
        lineEditor_->setCursorPosition(0);
    } else if (display_) {
        display_->setStringValue(shown);
        if (!shown.isEmpty()) // an empty field is hidden outside edit mode
            TextFieldAppearance::autoAdjustFontSize(display_.data());
    }
    // Comes last because the decision reads back the text just set.
    hideIfNotNecessaryEditMode();
}

QString FieldViewController::storedValue() const {
    QString shown;
    if (textEditor_)
        shown = textEditor_->toPlainText();
    else if (lineEditor_)
        shown = lineEditor_->text();
    else if (display_)
        shown = display_->stringValue();
    // Reverses displayText: a "MonthYear" shown as "03/2016" comes back as "2016-03-01T00:00:00",
    // the day being 1 because the text has none. Text that cannot be read as a date is returned as
    // typed.
    return FieldDateFormat::storedText(type_, shown);
}

QVariantMap FieldViewController::toDictionary() const {
    if (!isTextField())
        return {};
    // The key is present even for an empty text, which tells a cleared text field from a picture
    // field's empty map.
    return {{QStringLiteral("text"), storedValue()}};
}

// At most one of the four pointers is set, so the order of the tests gives no priority. The result
// is null once the views are removed.
QWidget* FieldViewController::valueView() const {
    if (picture_)
        return picture_;
    if (textEditor_)
        return textEditor_;
    if (lineEditor_)
        return lineEditor_;
    return display_;
}

void FieldViewController::hideIfNotNecessaryEditMode() {
    if (!isTextField())
        return;
    // storedText returns an empty text unchanged and never empties another, so this is true just
    // when nothing is shown. Label and box follow the value view, and a later fill with a value
    // brings all three back.
    const bool hidden = !editMode_ && storedValue().isEmpty();
    if (QWidget* view = valueView())
        view->setHidden(hidden);
    if (label_)
        label_->setHidden(hidden);
    if (whiteBox_)
        whiteBox_->setHidden(hidden);
}

void FieldViewController::removeViews() {
    // datePickerButton_ is left out on purpose: it is a child of the line editor and is deleted
    // with it. The list is built before the first delete, so naming it after the editor would
    // leave a dangling pointer here. A second call finds only null pointers and does nothing.
    for (QWidget* view :
         {static_cast<QWidget*>(display_.data()), static_cast<QWidget*>(lineEditor_.data()),
          static_cast<QWidget*>(textEditor_.data()), static_cast<QWidget*>(picture_.data()),
          static_cast<QWidget*>(label_.data()), whiteBox_.data(), static_cast<QWidget*>(actionButton_.data())}) {
        // Taken off first so that the events of the widget's destruction no longer reach
        // eventFilter; for views that never had the filter the call has no effect.
        if (view)
            view->removeEventFilter(this);
        delete view;
    }
}

BVButtonItem FieldViewController::copyButtonFor(TextFieldWithContextualMenu* field) {
    // The word is passed untranslated because itemWithTitle translates it. Value and delegate are
    // read at the click, so a refilled field copies its new text. The display field is tracked and
    // may vanish, but `this` is captured plainly, so the action must not run after the controller
    // is gone.
    return BVButtonItem::itemWithTitle(glyphOr(QStringLiteral("icon-copy"), QStringLiteral("Copy")),
                                       [this, field = QPointer<TextFieldWithContextualMenu>(field)] {
                                           if (field && delegate_)
                                               delegate_->copyFieldValue(field->stringValue());
                                       });
}

// Returns a button for every field without looking at its type, so a caller that wants it for
// masked fields alone has to make that choice. The action follows the same lifetime rule as the
// copy button's.
std::optional<BVButtonItem> FieldViewController::showButtonFor(TextFieldWithContextualMenu* field) {
    return BVButtonItem::itemWithTitle(glyphOr(QStringLiteral("icon-eye-open"), QStringLiteral("Show")),
                                       [this, field = QPointer<TextFieldWithContextualMenu>(field)] {
                                           if (field && delegate_)
                                               delegate_->showFieldValueInLargeType(field->stringValue());
                                       });
}
