#include "browser/detail/TextFieldWithContextualMenu.h"

#include "shell/toolkit/ColorQuiVern.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

const QString TextFieldWithContextualMenu::kPasswordMask = QString(12, QChar(0x2022));
const QString TextFieldWithContextualMenu::kPinMask = QString(4, QChar(0x2022));

TextFieldWithContextualMenu::TextFieldWithContextualMenu(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
    setFrame(false);
    setMouseTracking(true);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

TextFieldWithContextualMenu::~TextFieldWithContextualMenu() {
    removeContextualMenu();
    actualStringValue_.fill(QChar(0));
}

void TextFieldWithContextualMenu::setStringValue(const QString& value) {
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
    setCursorPosition(0);
}

QString TextFieldWithContextualMenu::stringValue() const {
    return isSecuredField() ? actualStringValue_ : text();
}

void TextFieldWithContextualMenu::updateContextualView(const QPoint& point) {
    isOnLeftButtonPart_ = point.x() < width() / 2;
    if (rect().contains(point)) {
        if (stringValue().isEmpty() || isHidden())
            return;
        showContextualMenu();
    } else {
        removeContextualMenu();
    }
}

void TextFieldWithContextualMenu::showContextualMenu() {
    removeContextualMenu();
    if (!dataSource_ || !parentWidget())
        return;
    buttonItem_ = dataSource_->copyButtonFor(this);
    securedButtonItem_ = isSecuredField() ? dataSource_->showButtonFor(this) : std::nullopt;

    // The box: a yellow frame around the field with the glyphs of the buttons in its top corners. It takes no
    // mouse input itself, so the field keeps tracking the pointer and receives the click.
    auto* box = new QWidget(parentWidget());
    box->setObjectName(QStringLiteral("contextualView"));
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setGeometry(geometry().adjusted(-3, -3, 3, 3));
    const QString yellow = ColorQuiVern::yellowSelectionColor().name();
    box->setStyleSheet(QStringLiteral("#contextualView { border: 2px solid %1; border-radius: 3px; }").arg(yellow));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(3, 0, 3, 0);
    const auto glyph = [&](const BVButtonItem& item, bool active, Qt::Alignment alignment) {
        auto* label = new QLabel(item.label(), box);
        label->setObjectName(alignment & Qt::AlignLeft ? QStringLiteral("showGlyph") : QStringLiteral("copyGlyph"));
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(alignment | Qt::AlignVCenter);
        label->setStyleSheet(QStringLiteral("background: %1; color: %2; padding: 0 3px;")
                                 .arg(yellow, active ? QStringLiteral("black") : QStringLiteral("lightgray")));
        return label;
    };
    if (securedButtonItem_)
        row->addWidget(glyph(*securedButtonItem_, isOnLeftButtonPart_, Qt::AlignLeft), 0, Qt::AlignLeft);
    row->addStretch();
    const bool copyActive = !(isSecuredField() && isOnLeftButtonPart_ && securedButtonItem_);
    row->addWidget(glyph(*buttonItem_, copyActive, Qt::AlignRight), 0, Qt::AlignRight);
    box->show();
    box->raise();
    contextualView_ = box;
}

void TextFieldWithContextualMenu::removeContextualMenu() {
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
    const int textWidth = fontMetrics().horizontalAdvance(text()) + textMargins().left() + textMargins().right();
    resize(textWidth + 40, height());
}

void TextFieldWithContextualMenu::mouseMoveEvent(QMouseEvent* event) {
    updateContextualView(event->position().toPoint());
    QLineEdit::mouseMoveEvent(event);
}

void TextFieldWithContextualMenu::mousePressEvent(QMouseEvent* event) {
    if (contextualView_ && event->button() == Qt::LeftButton) {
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
        if (dataSource_ && !stringValue().isEmpty()) {
            const BVButtonItem copy = dataSource_->copyButtonFor(this);
            if (copy.action())
                copy.action()();
        }
        return;
    }
    QLineEdit::keyPressEvent(event);
}
