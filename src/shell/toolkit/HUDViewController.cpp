/*
 * Covers a parent widget with a dimmed sheet and a card holding one text. The close button does
 * not close the sheet itself: it emits willDismiss, the owner answers with dismissAnimated, and
 * didDismiss follows once the sheet is hidden. isAnimating_ is set for the length of the fade and
 * holds back both further close clicks and a second dismissal.
 */
#include "shell/toolkit/HUDViewController.h"

#include "platform/Motion.h"
#include "store/resources/LocaleManager.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

HUDViewController::HUDViewController(QWidget* over) : QWidget(over) {
    setObjectName(QStringLiteral("hud"));
    setAttribute(Qt::WA_NoMousePropagation);
    setGeometry(over ? over->rect() : QRect(0, 0, 600, 400));
    // A child widget does not follow its parent's size by itself, so the filter listens for the
    // parent's resizes.
    if (over)
        over->installEventFilter(this);

    // One dark card holds the text and, at its foot, the button that closes it.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->addStretch();
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("hudCard"));
    card->setStyleSheet(QStringLiteral("QFrame#hudCard { background: rgba(0, 0, 0, 170); border-radius: 6px; }"));
    auto* inside = new QVBoxLayout(card);
    inside->setContentsMargins(24, 24, 24, 16);
    inside->setSpacing(12);
    textField_ = new QLabel(card);
    textField_->setObjectName(QStringLiteral("hudText"));
    textField_->setTextFormat(Qt::PlainText);
    textField_->setAlignment(Qt::AlignCenter);
    textField_->setWordWrap(true);
    textField_->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont big = font();
    big.setPointSize(48);
    big.setBold(true);
    textField_->setFont(big);
    textField_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    inside->addWidget(textField_);
    closeButton_ = new QPushButton(LocaleManager::translate(QStringLiteral("Close")), card);
    closeButton_->setObjectName(QStringLiteral("hudClose"));
    closeButton_->setMinimumWidth(96);
    inside->addWidget(closeButton_, 0, Qt::AlignHCenter);
    column->addWidget(card);
    column->addStretch();
    connect(closeButton_, &QPushButton::clicked, this, [this] {
        if (!isAnimating_)
            emit willDismiss();
    });
}

HUDViewController::~HUDViewController() {
    textField_->clear();
}

void HUDViewController::displayString(const QString& text) {
    textField_->setText(text);
    show();
    raise();
    closeButton_->setFocus();
}

QString HUDViewController::shownText() const {
    return textField_->text();
}

void HUDViewController::dismissAnimated(bool animated) {
    if (isAnimating_)
        return;
    const int duration = Motion::durationMs(300);
    // A duration of zero or less counts as no animation. didDismiss is then emitted before this
    // call returns, so the caller must be ready for it at once.
    if (!animated || duration <= 0) {
        hide();
        emit didDismiss();
        return;
    }
    isAnimating_ = true;
    auto* effect = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", this);
    fade->setDuration(duration);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    // The flag is cleared and the sheet hidden before the signal goes out, so a receiver finds the
    // dismissal complete.
    connect(fade, &QPropertyAnimation::finished, this, [this] {
        isAnimating_ = false;
        hide();
        emit didDismiss();
    });
    // The animation deletes itself when it ends, so no pointer to it is kept.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

bool HUDViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The resize is passed on, not swallowed, so the parent still handles it itself.
    return QWidget::eventFilter(watched, event);
}

void HUDViewController::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 128));
}
