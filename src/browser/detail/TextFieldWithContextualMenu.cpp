/*
 * Keeps the real value of a masked field apart from the text the widget displays, and offers its
 * buttons in a box laid around the field. Mouse moves reach updateContextualView(), which builds
 * the box through showContextualMenu() or takes it down; a left press while the box is up goes to
 * buttonPressed(). The box is a child of the field's parent, not of the field, so it has to be
 * removed explicitly when the pointer leaves or the field dies.
 */
#include "browser/detail/TextFieldWithContextualMenu.h"

#include "shell/toolkit/ColorQuiVern.h"

#include "model/text/iconFont.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

const QString TextFieldWithContextualMenu::kPasswordMask = QString(12, QChar(0x2022));
const QString TextFieldWithContextualMenu::kPinMask = QString(4, QChar(0x2022));

TextFieldWithContextualMenu::TextFieldWithContextualMenu(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
    setFrame(false);
    // Without tracking, Qt sends move events only while a mouse button is held, and hovering would
    // bring up no box.
    setMouseTracking(true);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

TextFieldWithContextualMenu::~TextFieldWithContextualMenu() {
    // The parent widget owns the box, which would otherwise stay on screen after its field is
    // gone.
    removeContextualMenu();
    actualStringValue_.fill(QChar(0));
}

void TextFieldWithContextualMenu::setStringValue(const QString& value) {
    // The password flag wins when both flags are set, so such a field shows the twelve-bullet
    // mask.
    if (isPassword_) {
        actualStringValue_ = value;
        setText(kPasswordMask);
    } else if (isPin_) {
        actualStringValue_ = value;
        setText(kPinMask);
    } else {
        actualStringValue_.clear();
        setText(value);
    }
    // setText() leaves the cursor at the end; moving it to 0 shows the beginning of a value too
    // long for the field.
    setCursorPosition(0);
}

QString TextFieldWithContextualMenu::stringValue() const {
    return isSecuredField() ? actualStringValue_ : text();
}

void TextFieldWithContextualMenu::updateContextualView(const QPoint& point) {
    // Set before the box is built, because showContextualMenu() colours the glyphs by this half.
    isOnLeftButtonPart_ = point.x() < width() / 2;
    if (rect().contains(point)) {
        // Tests the real value, so an empty password offers no box although its mask is displayed.
        if (stringValue().isEmpty() || isHidden())
            return;
        showContextualMenu();
    } else {
        removeContextualMenu();
    }
}

void TextFieldWithContextualMenu::showContextualMenu() {
    // The box is built anew on each move inside the field, so the black glyph follows the pointer
    // from one half to the other.
    removeContextualMenu();
    if (!dataSource_ || !parentWidget())
        return;
    buttonItem_ = dataSource_->copyButtonFor(this);
    securedButtonItem_ = isSecuredField() ? dataSource_->showButtonFor(this) : std::nullopt;

    // The box: a yellow frame around the field with the glyphs of the buttons at its ends. It takes no mouse input
    // itself, so the field keeps tracking the pointer and receives the click. It never spills over the views next
    // to the field (its label, the fields above and below).
    auto* box = new QWidget(parentWidget());
    box->setObjectName(QStringLiteral("contextualView"));
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The new box is already among the parent's children when boxFrame() walks through them. It is
    // passed over there because it is still hidden, so show() must come later.
    box->setGeometry(boxFrame());
    const QString yellow = ColorQuiVern::yellowSelectionColor().name();
    // The selector names the box itself, which keeps the border off the glyph labels inside it.
    box->setStyleSheet(QStringLiteral("#contextualView { border: 2px solid %1; border-radius: 3px; }").arg(yellow));
    const auto glyph = [&](const BVButtonItem& item, bool active, bool left) {
        auto* label = new QLabel(item.label(), box);
        label->setObjectName(left ? QStringLiteral("showGlyph") : QStringLiteral("copyGlyph"));
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        // A pictogram of the icon font is drawn in that font; a word in a small plain one.
        const QChar first = item.label().isEmpty() ? QChar() : item.label().front();
        // The font may be unavailable; the glyph is then drawn in the box's own font like a word.
        const std::optional<QFont> icons =
            first.category() == QChar::Other_PrivateUse ? iconFont::iconFontAtSize(14) : std::nullopt;
        QFont font = icons.value_or(box->font());
        // The floor of 7 also covers a font sized in pixels, whose point size is reported as -1.
        if (!icons)
            font.setPointSizeF(qMax(7.0, font.pointSizeF() - 1.0));
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("background: %1; color: %2; padding: 0 2px; border-radius: 2px;")
                                 .arg(yellow, active ? QStringLiteral("black") : QStringLiteral("gray")));
        // At least 19 wide, and low enough to stay inside the 2-pixel border: a box cut down to 20
        // pixels gives a glyph min(18, 16) = 16 high, placed at y = 2.
        const QSize size(qMax(19, label->sizeHint().width()), qMin(18, box->height() - 4));
        label->setGeometry(left ? 2 : box->width() - 2 - size.width(), (box->height() - size.height()) / 2,
                           size.width(), size.height());
        return label;
    };
    if (securedButtonItem_)
        (void)glyph(*securedButtonItem_, isOnLeftButtonPart_, true);
    // Copy is active everywhere except on the left half of a secured field that has a show button.
    // buttonPressed() chooses by the same condition, so the black glyph is the one a click runs.
    const bool copyActive = !(isSecuredField() && isOnLeftButtonPart_ && securedButtonItem_);
    (void)glyph(*buttonItem_, copyActive, false);
    box->show();
    box->raise();
    contextualView_ = box;
}

QRect TextFieldWithContextualMenu::boxFrame() const {
    const QRect field = geometry();
    // A field from y 100 to 123 starts with a box from 97 to 126; a label above it that ends at y
    // 98 then moves the top down to 99. A view that overlaps the field itself matches none of the
    // four cases and cuts nothing.
    QRect box = field.adjusted(-3, -3, 3, 3);
    for (const QObject* child : parentWidget()->children()) {
        const auto* view = qobject_cast<const QWidget*>(child);
        if (!view || view == this || view == contextualView_ || view->isHidden() || !view->geometry().intersects(box) ||
            view->geometry().contains(field))
            continue; // not a neighbour: the card's background or a view the field lies in
        const QRect other = view->geometry();
        if (other.bottom() < field.top())
            box.setTop(qMax(box.top(), other.bottom() + 1));
        else if (other.top() > field.bottom())
            box.setBottom(qMin(box.bottom(), other.top() - 1));
        else if (other.right() < field.left())
            box.setLeft(qMax(box.left(), other.right() + 1));
        else if (other.left() > field.right())
            box.setRight(qMin(box.right(), other.left() - 1));
    }
    return box;
}

void TextFieldWithContextualMenu::removeContextualMenu() {
    // The pointer is a QPointer and is already null if the parent has destroyed the box.
    if (contextualView_)
        delete contextualView_.data();
    contextualView_ = nullptr;
    buttonItem_.reset();
    securedButtonItem_.reset();
}

void TextFieldWithContextualMenu::buttonPressed() {
    const std::optional<BVButtonItem>& chosen =
        isSecuredField() && isOnLeftButtonPart_ && securedButtonItem_ ? securedButtonItem_ : buttonItem_;
    if (chosen && chosen->action())
        chosen->action()();
}

void TextFieldWithContextualMenu::autoadjustToBestSize() {
    // Measures the displayed text, so a masked field gets the width of its mask and not of its
    // value.
    const int textWidth = fontMetrics().horizontalAdvance(text()) + textMargins().left() + textMargins().right();
    resize(textWidth + 40, height());
}

void TextFieldWithContextualMenu::mouseMoveEvent(QMouseEvent* event) {
    updateContextualView(event->position().toPoint());
    QLineEdit::mouseMoveEvent(event);
}

void TextFieldWithContextualMenu::mousePressEvent(QMouseEvent* event) {
    if (contextualView_ && event->button() == Qt::LeftButton) {
        // Taken again from the press itself, since the half stored at the last move may be out of
        // date.
        isOnLeftButtonPart_ = event->position().x() < width() / 2.0;
        buttonPressed();
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void TextFieldWithContextualMenu::leaveEvent(QEvent* event) {
    removeContextualMenu();
    QLineEdit::leaveEvent(event);
}

void TextFieldWithContextualMenu::contextMenuEvent(QContextMenuEvent* event) {
    // The standard menu would copy the mask or, worse, bypass the clipboard guard: copies go through the box.
    event->accept();
}

void TextFieldWithContextualMenu::keyPressEvent(QKeyEvent* event) {
    // A copy from the keyboard goes through the copy button too (and so through the clipboard guard).
    if (event->matches(QKeySequence::Copy)) {
        event->accept();
        // The key press is accepted even with nothing to copy, so QLineEdit does not go on to copy
        // the selected text.
        if (dataSource_ && !stringValue().isEmpty()) {
            const BVButtonItem copy = dataSource_->copyButtonFor(this);
            if (copy.action())
                copy.action()();
        }
        return;
    }
    QLineEdit::keyPressEvent(event);
}
