// What a field does when the user acts on it: the generator's key button, the date picker over a date field, the
// picture search of a picture field, Return and Tab in a long text and the font that follows the typed text. Every
// popover goes through the window manager, which shows one at a time; the field owns the popover's content.

#include "browser/detail/FieldViewController.h"

#include "browser/popovers/DatePickerViewController.h"
#include "browser/popovers/PasswordGeneratorMacViewController.h"
#include "shell/logic/WindowManager.h"
#include "shell/services/PictureSearchServices.h"
#include "shell/toolkit/TextFieldAppearance.h"

#include "model/text/iconFont.h"
#include "platform/Log.h"
#include "store/resources/LocaleManager.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QToolButton>

namespace {

// Width the key button takes from a password field being edited.
constexpr int kKeyButtonWidth = 40;

} // namespace

void FieldViewController::buildActionViews(bool onMainCard, bool darkBackground) {
    actions_ = FieldActions::actionsFor(type_, editMode_, onMainCard, PictureSearchServices::instance()->isAvailable());

    if (actions_.testFlag(FieldActions::PasswordGenerator) && lineEditor_) {
        const QRect frame = lineEditor_->geometry();
        lineEditor_->setGeometry(frame.adjusted(0, 0, -kKeyButtonWidth, 0));
        actionButton_ = new QToolButton(lineEditor_->parentWidget());
        actionButton_->setObjectName(QStringLiteral("actionButton"));
        actionButton_->setGeometry(frame.right() + 1 - kKeyButtonWidth, frame.y(), kKeyButtonWidth, frame.height());
        actionButton_->setAutoRaise(true);
        actionButton_->setCursor(Qt::PointingHandCursor);
        actionButton_->setToolTip(LocaleManager::translate(QStringLiteral("Generate a password")));
        const QString glyph = iconFont::stringForIconName(QStringLiteral("icon-key"));
        if (const std::optional<QFont> font = iconFont::iconFontAtSize(20); font && !glyph.isNull()) {
            actionButton_->setFont(*font);
            actionButton_->setText(glyph);
        } else {
            actionButton_->setText(QStringLiteral("\u2026"));
        }
        actionButton_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; }")
                                         .arg(darkBackground ? QStringLiteral("white") : QStringLiteral("#333333")));
        connect(actionButton_, &QToolButton::clicked, this, [this] { passwordGeneratorPressed(actionButton_); });
        actionButton_->show();
    }

    if (actions_.testFlag(FieldActions::DatePicker) && lineEditor_) {
        // A transparent button over the whole field: a click anywhere on it opens the picker.
        datePickerButton_ = new QToolButton(lineEditor_);
        datePickerButton_->setObjectName(QStringLiteral("datePickerButton"));
        datePickerButton_->setGeometry(lineEditor_->rect());
        datePickerButton_->setCursor(Qt::PointingHandCursor);
        datePickerButton_->setFocusPolicy(Qt::TabFocus);
        datePickerButton_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        connect(datePickerButton_, &QToolButton::clicked, this, [this] { datePickerPressed(datePickerButton_); });
        datePickerButton_->show();
    }

    if (picture_) {
        picture_->installEventFilter(this);
        if (actions_.testFlag(FieldActions::PictureSearch)) {
            picture_->setCursor(Qt::PointingHandCursor);
            picture_->setToolTip(LocaleManager::translate(QStringLiteral("Search a picture")));
        }
    }

    if (textEditor_ && actions_.testFlag(FieldActions::TypedLineBreaks)) {
        // Return and Tab are part of a long text: neither ends the edit nor leaves the field.
        textEditor_->setTabChangesFocus(false);
    }
    if (lineEditor_)
        connect(lineEditor_, &QLineEdit::textEdited, this, &FieldViewController::controlTextDidChange);
}

bool FieldViewController::eventFilter(QObject* watched, QEvent* event) {
    // The event's type is checked first: a view being destroyed also passes its last events through here.
    if (event->type() == QEvent::MouseButtonRelease && watched == picture_ &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        picture_->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        iconButtonPressed(picture_);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void FieldViewController::controlTextDidChange() {
    // A field that wraps its text keeps its font; one line follows its text.
    if (!lineEditor_ || fieldName_ == u"Note2")
        return;
    TextFieldAppearance::autoAdjustFontSize(lineEditor_.data());
}

// ---- Popovers ----------------------------------------------------------------------------------------------

void FieldViewController::showPopover(QWidget* content, QWidget* from) {
    dropPopover();
    popover_ = content;
    WindowManager::sharedInstance().showPopoverWithController(content, from, false);
}

void FieldViewController::closeOwnPopover() {
    WindowManager& manager = WindowManager::sharedInstance();
    if (popover_ && manager.popoverContent() == popover_.data())
        manager.closePopover();
}

void FieldViewController::dropPopover() {
    closeOwnPopover();
    if (popover_)
        popover_->deleteLater();
    popover_ = nullptr;
}

void FieldViewController::iconButtonPressed(QWidget* sender) {
    QV_LOG(QStringLiteral("iconButtonPressed"));
    if (!editMode_ || !actions_.testFlag(FieldActions::PictureSearch))
        return;
    const QString searchText = delegate_ ? delegate_->searchingTextForGoogle() : QString();
    QWidget* search = PictureSearchServices::instance()->makePictureSearch(
        searchText, [self = QPointer<FieldViewController>(this)](const QImage& image, const QString& address) {
            if (self)
                self->pictureChosen(image, address);
        });
    if (search)
        showPopover(search, sender);
}

void FieldViewController::pictureChosen(const QImage& image, const QString& address) {
    iconURL_ = address;
    if (!image.isNull()) {
        icon_ = image;
        pictureChosen_ = true;
        if (picture_) {
            picture_->setPixmap(
                QPixmap::fromImage(image).scaled(picture_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
    }
    closeOwnPopover();
}

QVariantMap FieldViewController::toAdditionnalInfo() const {
    // A picture chosen from a file has no address; it is kept all the same. The item's own picture (its kind's
    // picture included) is not handed back unchanged.
    if (!picture_ || (iconURL_.isEmpty() && !pictureChosen_))
        return {};
    QVariantMap info{{QStringLiteral("iconURL"), iconURL_}};
    if (!icon_.isNull())
        info.insert(QStringLiteral("iconImage"), icon_);
    return info;
}

void FieldViewController::passwordGeneratorPressed(QWidget* sender) {
    QV_LOG(QStringLiteral("passwordGeneratorPressed"));
    if (!actions_.testFlag(FieldActions::PasswordGenerator))
        return;
    auto* generator = new PasswordGeneratorMacViewController;
    const QPointer<FieldViewController> self(this);
    generator->setChosenHandler([self](const QString& password) {
        if (self)
            self->passwordGeneratorDidChangeTo(password);
    });
    generator->setDismissHandler([self] {
        if (self)
            self->passwordGeneratorDismissWithoutChange();
    });
    showPopover(generator, sender);
}

void FieldViewController::passwordGeneratorDidChangeTo(const QString& password) {
    if (!password.isNull() && lineEditor_) {
        TextFieldAppearance::setTextValue(lineEditor_.data(), password);
        controlTextDidChange();
    }
    closeOwnPopover();
}

void FieldViewController::passwordGeneratorDismissWithoutChange() {
    closeOwnPopover();
}

void FieldViewController::datePickerPressed(QWidget* sender) {
    QV_LOG(QStringLiteral("datePickerPressed"));
    if (!editMode_ || !actions_.testFlag(FieldActions::DatePicker) || !lineEditor_)
        return;
    const std::optional<DateFieldText::Kind> kind = DatePickerViewController::kindForFieldType(type_);
    if (!kind)
        return;
    auto* picker = new DatePickerViewController(*kind, lineEditor_->text());
    picker->setChangeHandler([self = QPointer<FieldViewController>(this)](const QString& text) {
        if (self)
            self->datePickerChangeValueTo(text);
    });
    showPopover(picker, sender);
}

void FieldViewController::datePickerChangeValueTo(const QString& text) {
    // The picker stays open: every change shows at once in the field.
    if (lineEditor_)
        TextFieldAppearance::setTextValue(lineEditor_.data(), text);
}
