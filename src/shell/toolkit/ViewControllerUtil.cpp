/*
 * Places a child widget over its parent and takes it away again, at once or through a fade. Both
 * calls share fade(), which puts a temporary opacity effect on the child and a self-deleting
 * animation under the parent. The callback handed to fade() cleans up the child and then runs the
 * caller's completion.
 */
#include "shell/toolkit/ViewControllerUtil.h"

#include "platform/Motion.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>

namespace {

// Fades `child` between two opacities; `done` runs once, at the end or when the animation's owner goes away.
void fade(QWidget* owner, QWidget* child, double from, double to, const std::function<void()>& done) {
    auto* effect = new QGraphicsOpacityEffect(child);
    effect->setOpacity(from);
    child->setGraphicsEffect(effect);
    auto* animation = new QVariantAnimation(owner);
    animation->setDuration(Motion::durationMs(ViewControllerUtil::kFadeMs));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(from);
    animation->setEndValue(to);
    // setGraphicsEffect deletes the effect set before, so a second fade on the same child, or the
    // child's deletion, ends this effect early; the remaining frames then do nothing.
    QPointer<QGraphicsOpacityEffect> effectGuard(effect);
    QObject::connect(animation, &QVariantAnimation::valueChanged, animation, [effectGuard](const QVariant& value) {
        if (effectGuard) {
            effectGuard->setOpacity(value.toDouble());
        }
    });
    // The flag is shared because each connection holds its own copy of the lambda. It is set
    // before done() runs, so the destroyed signal after a normal end finds it set.
    auto ran = std::make_shared<bool>(false);
    const auto once = [ran, done] {
        if (!*ran) {
            *ran = true;
            done();
        }
    };
    QObject::connect(animation, &QAbstractAnimation::finished, animation, once);
    // Covers an owner deleted during the fade: the animation goes with it, without a finished
    // signal.
    QObject::connect(animation, &QObject::destroyed, once);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

void ViewControllerUtil::displayController(QWidget* parent, QWidget* child, bool animated,
                                           const Completion& completion) {
    // setParent hides the widget, so show() has to come after it.
    child->setParent(parent);
    child->setGeometry(parent->rect());
    child->show();
    child->raise();
    if (!animated || Motion::durationMs(kFadeMs) <= 0) {
        if (completion) {
            completion();
        }
        return;
    }
    // The effect starts at opacity 0 before control returns to the event loop, so the child just
    // shown does not flash up opaque.
    QPointer<QWidget> guard(child);
    fade(parent, child, 0.0, 1.0, [guard, completion] {
        if (guard) {
            guard->setGraphicsEffect(nullptr);
        }
        if (completion) {
            completion();
        }
    });
}

void ViewControllerUtil::dismissController(QWidget* parent, QWidget* child, bool animated,
                                           const Completion& completion) {
    // The child may be deleted before the fade ends; the completion still runs then.
    QPointer<QWidget> guard(child);
    const auto remove = [guard, completion] {
        if (guard) {
            guard->hide();
            guard->setGraphicsEffect(nullptr);
            guard->setParent(nullptr);
        }
        if (completion) {
            completion();
        }
    };
    if (!animated || Motion::durationMs(kFadeMs) <= 0) {
        remove();
        return;
    }
    fade(parent, child, 1.0, 0.0, remove);
}
