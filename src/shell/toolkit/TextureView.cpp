/*
 * Paints one of three backgrounds, chosen by a type field, and can act as a shield against input.
 * The setters store state that paintEvent reads, and a gradient type takes precedence over the
 * plain brush. The shield has two halves: event() swallows input aimed at the view itself, and an
 * event filter swallows input aimed at the widgets inside it. Switching the shield on filters the
 * descendants present then, and childEvent adds direct children that arrive later.
 */
#include "shell/toolkit/TextureView.h"

#include <QChildEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QtMath>

TextureView::TextureView(QWidget* parent) : QWidget(parent) {}

void TextureView::setBackground(const QColor& color) {
    const QBrush brush = color.isValid() ? QBrush(color) : QBrush(Qt::NoBrush);
    // Without a brush this never returns early, so an invalid colour still switches a fresh view
    // from a gradient to plain. Otherwise an equal brush leaves the type alone, a gradient
    // included.
    if (background_.style() != Qt::NoBrush && background_ == brush)
        return;
    background_ = brush;
    backgroundType_ = Plain;
    update();
}

void TextureView::setBackgroundBrush(const QBrush& texture) {
    if (background_.style() != Qt::NoBrush && background_ == texture)
        return;
    background_ = texture;
    backgroundType_ = Plain;
    update();
}

void TextureView::setGradientWithStartingColor(const QColor& start, const QColor& end, double angleDegrees) {
    gradientStart_ = start;
    gradientEnd_ = end;
    gradientAngle_ = angleDegrees;
    backgroundType_ = LinearGradient;
}

void TextureView::setRadialGradientWithStartingColor(const QColor& start, const QColor& end,
                                                     const QPointF& relativeCenter) {
    gradientStart_ = start;
    gradientEnd_ = end;
    gradientCenter_ = relativeCenter;
    backgroundType_ = RadialGradient;
}

void TextureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF bounds = rect();
    if (backgroundType_ == RadialGradient) {
        // The centre is relative: -1 the left (bottom) edge, 0 the middle, 1 the right (top) edge.
        const QPointF centre(bounds.center().x() + gradientCenter_.x() * bounds.width() / 2.0,
                             bounds.center().y() - gradientCenter_.y() * bounds.height() / 2.0);
        // Half the diagonal, so from a middle centre the end colour falls on the corners: 300 x
        // 400 gives a radius of 250.
        const double radius = std::hypot(bounds.width(), bounds.height()) / 2.0;
        QRadialGradient gradient(centre, radius);
        gradient.setColorAt(0.0, gradientStart_);
        gradient.setColorAt(1.0, gradientEnd_);
        painter.fillRect(bounds, gradient);
    } else if (backgroundType_ == LinearGradient) {
        // The angle counts counter-clockwise from the left-to-right direction, as on screen with y going up.
        const double radians = qDegreesToRadians(gradientAngle_);
        // The sine is negated because widget y grows downwards: 90 degrees gives (0, -1), a
        // gradient that starts at the bottom and ends at the top.
        const QPointF direction(std::cos(radians), -std::sin(radians));
        // Half the length of the bounds projected on the direction, so the end colours sit at the
        // outermost edges or corners. For 200 x 100 this is 100 at 0 degrees, 50 at 90 and about
        // 106 at 45.
        const double half = (std::abs(direction.x()) * bounds.width() + std::abs(direction.y()) * bounds.height()) / 2;
        QLinearGradient gradient(bounds.center() - direction * half, bounds.center() + direction * half);
        gradient.setColorAt(0.0, gradientStart_);
        gradient.setColorAt(1.0, gradientEnd_);
        painter.fillRect(bounds, gradient);
    } else if (!isTransparent_ && background_.style() != Qt::NoBrush) {
        // The transparent flag holds back only this plain fill; the gradients above do not look at
        // it.
        painter.fillRect(bounds, background_);
    }
}

void TextureView::setDisableUserInteraction(bool disable) {
    if (disableUserInteraction_ == disable)
        return;
    disableUserInteraction_ = disable;
    // Being focusable lets the view receive key events, which then end in event(). Switching the
    // shield off sets NoFocus, whatever the policy was before.
    setFocusPolicy(disable ? Qt::StrongFocus : Qt::NoFocus);
    filterChildren(this, disable);
}

void TextureView::filterChildren(QObject* object, bool install) {
    for (QObject* child : object->children()) {
        // Layouts and other plain objects get no user input, so they and their children are passed
        // over.
        if (!child->isWidgetType())
            continue;
        if (install)
            child->installEventFilter(this);
        else
            child->removeEventFilter(this);
        filterChildren(child, install);
    }
}

bool TextureView::isUserInput(const QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    // Accepting this tells Qt that the key is wanted as ordinary input, so a matching shortcut
    // does not fire; the KeyPress that follows is swallowed as well.
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

bool TextureView::event(QEvent* event) {
    // Swallowed events are accepted, so they never travel on to the widgets beneath.
    if (disableUserInteraction_ && isUserInput(event)) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

bool TextureView::eventFilter(QObject* watched, QEvent* event) {
    if (disableUserInteraction_ && isUserInput(event)) {
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TextureView::childEvent(QChildEvent* event) {
    QWidget::childEvent(event);
    if (!disableUserInteraction_ || !event->child()->isWidgetType())
        return;
    // A widget moved here from another parent can bring a whole subtree along, hence the
    // recursion. Installing the same filter twice is harmless, since Qt keeps one entry per filter
    // object.
    if (event->added()) {
        event->child()->installEventFilter(this);
        filterChildren(event->child(), true);
    }
}
