/*
 * Opens and closes a pane of a two-pane QSplitter, at once or with a slide. The splitter itself
 * carries the state, as two dynamic properties: whether the pane is meant to be open, and the size
 * it had before closing. Closing and opening both set the open flag first and then hand over to
 * setSplitterPosition, which jumps, moves the divider step by step, or slides a picture of the
 * pane. The callbacks of a slide compare the flag with their own direction, so a slide overtaken
 * by the opposite request leaves the divider alone and reports false.
 */
#include "shell/toolkit/SplitViewUtil.h"

#include "platform/Motion.h"

#include <QEasingCurve>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QSplitter>
#include <QVariantAnimation>

namespace {

const char* const kIsOpen = "qvSplitIsOpen";
const char* const kLastPosition = "qvSplitLastPosition";

bool sideBySide(const QSplitter* split) {
    return split->orientation() == Qt::Horizontal;
}

int paneIndex(const QSplitter* split, const QWidget* pane) {
    return split->indexOf(const_cast<QWidget*>(pane));
}

} // namespace

// A splitter on which the property was never set reads as not open.
bool SplitViewUtil::isOpen(const QSplitter* split) {
    return split->property(kIsOpen).toBool();
}

void SplitViewUtil::setIsOpen(QSplitter* split, bool open) {
    split->setProperty(kIsOpen, open);
}

int SplitViewUtil::lastPosition(const QSplitter* split) {
    return int(split->property(kLastPosition).toDouble());
}

void SplitViewUtil::setLastPosition(QSplitter* split, double position) {
    split->setProperty(kLastPosition, position);
}

bool SplitViewUtil::isFirstView(const QSplitter* split, const QWidget* view) {
    return split->count() > 0 && split->widget(0) == view;
}

int SplitViewUtil::maxSplitPosition(const QSplitter* split) {
    return sideBySide(split) ? split->width() : split->height();
}

// Gives the pane's extent along the split direction. A widget that is not in the splitter has
// index -1 and yields 0, which isSubviewCollapsed takes as collapsed.
int SplitViewUtil::positionToSaveForSubview(const QSplitter* split, const QWidget* pane) {
    const int index = paneIndex(split, pane);
    const QList<int> sizes = split->sizes();
    return index >= 0 && index < sizes.size() ? sizes.at(index) : 0;
}

// Turns a remembered pane size into a divider position. For a trailing pane of 200 in a splitter
// 800 wide with a handle of 5, the divider goes to 595, and applyPosition then gives the panes 595
// and 200.
int SplitViewUtil::lastSplitPositionForView(const QSplitter* split, const QWidget* pane) {
    const int max = maxSplitPosition(split);
    const int position =
        isFirstView(split, pane) ? lastPosition(split) : max - lastPosition(split) - split->handleWidth();
    // A size remembered in a larger splitter still reopens inside this one.
    return qBound(0, position, qMax(0, max - split->handleWidth()));
}

bool SplitViewUtil::isSubviewCollapsed(const QSplitter* split, const QWidget* pane) {
    return pane->isHidden() || positionToSaveForSubview(split, pane) <= 0;
}

void SplitViewUtil::applyPosition(QSplitter* split, int position) {
    const int max = maxSplitPosition(split);
    const int first = qBound(0, position, max);
    split->setSizes({first, qMax(0, max - first - split->handleWidth())});
}

// The trailing pane begins after the handle: at width 800, position 595 and handle 5 it starts at
// 600 and is 200 wide. Lengths are held at 0 or more.
QRect SplitViewUtil::targetFrame(const QSplitter* split, int index, int position) {
    const int t = split->handleWidth();
    const int w = split->width();
    const int h = split->height();
    if (sideBySide(split)) {
        return index == 0 ? QRect(0, 0, qMax(0, position), h) : QRect(position + t, 0, qMax(0, w - position - t), h);
    }
    return index == 0 ? QRect(0, 0, w, qMax(0, position)) : QRect(0, position + t, w, qMax(0, h - position - t));
}

void SplitViewUtil::collapseSubView(QSplitter* split, QWidget* pane, bool animated, const Completion& completion) {
    // Leaving early also protects the remembered size, which would otherwise be overwritten with
    // that of a pane already shut.
    if (isSubviewCollapsed(split, pane)) {
        if (completion) {
            completion(false);
        }
        return;
    }
    // The flag has to change before the slide starts, because its callbacks test it, and the size
    // has to be read before the divider moves.
    setIsOpen(split, false);
    setLastPosition(split, positionToSaveForSubview(split, pane));
    const bool first = isFirstView(split, pane);
    // The pane or the splitter may be destroyed while the slide runs; the guards then turn null.
    QPointer<QWidget> guard(pane);
    QPointer<QSplitter> splitGuard(split);
    // The first pane closes by moving the divider to 0; a trailing pane closes towards the far
    // edge and slides as a picture.
    setSplitterPosition(
        split, first ? 0 : maxSplitPosition(split),
        [guard, splitGuard, completion](bool finished) {
            // A reopening asked for during the slide keeps the pane shown.
            if (guard && splitGuard && !isOpen(splitGuard)) {
                guard->hide();
            }
            if (completion) {
                completion(finished);
            }
        },
        animated, first, !first, true);
}

void SplitViewUtil::uncollapseSubview(QSplitter* split, QWidget* pane, bool animated, const Completion& completion) {
    if (!isSubviewCollapsed(split, pane)) {
        if (completion) {
            completion(false);
        }
        return;
    }
    setIsOpen(split, true);
    pane->show();
    const bool first = isFirstView(split, pane);
    setSplitterPosition(split, lastSplitPositionForView(split, pane), completion, animated, first, !first, false);
}

// Decides by the pane's real visibility and size, not by the open flag.
void SplitViewUtil::toggleSubview(QSplitter* split, QWidget* pane, bool animated) {
    if (isSubviewCollapsed(split, pane)) {
        uncollapseSubview(split, pane, animated);
    } else {
        collapseSubView(split, pane, animated);
    }
}

void SplitViewUtil::toggleFirstView(QSplitter* split) {
    if (split->count() > 0) {
        toggleSubview(split, split->widget(0), true);
    }
}

void SplitViewUtil::setSplitterPosition(QSplitter* split, int position, const Completion& completion, bool animated,
                                        bool leftMovingView, bool bitmapAnimation, bool collapsing) {
    const int duration = animated ? Motion::durationMs(kSlideMs) : 0;
    const int moving = leftMovingView ? 0 : 1;
    const int max = maxSplitPosition(split);
    // Taken before the divider is reset, so that a closing slide can start where the divider
    // stands: the first pane's size is the divider position, whichever pane moves.
    const QList<int> before = split->sizes();
    // Start place of an opening pane: shut, at its own edge.
    if (!collapsing) {
        applyPosition(split, leftMovingView ? 0 : max);
    }
    if (duration <= 0) {
        applyPosition(split, position);
        if (completion) {
            completion(true);
        }
        return;
    }
    QPointer<QSplitter> guard(split);
    // The inequality means that the flag still agrees with this request: closing (true) expects
    // isOpen false, opening (false) expects it true. Either way the completion gets true,
    // otherwise false.
    const auto finish = [guard, completion, collapsing] {
        if (completion) {
            completion(guard && collapsing != isOpen(guard));
        }
    };
    QWidget* host = split->parentWidget();
    QWidget* pane = moving < split->count() ? split->widget(moving) : nullptr;
    // The picture needs a parent widget to lie in; without one, or for the first pane, the divider
    // itself is animated.
    if (!bitmapAnimation || !host || !pane) {
        auto* slide = new QVariantAnimation(split);
        slide->setDuration(duration);
        slide->setEasingCurve(QEasingCurve::InOutQuad);
        slide->setStartValue(collapsing && !before.isEmpty() ? before.first() : (leftMovingView ? 0 : max));
        slide->setEndValue(position);
        // A request in the other direction made meanwhile takes over the divider.
        QObject::connect(slide, &QVariantAnimation::valueChanged, split, [guard, collapsing](const QVariant& value) {
            if (guard && collapsing != isOpen(guard)) {
                applyPosition(guard, value.toInt());
            }
        });
        QObject::connect(slide, &QAbstractAnimation::finished, split, [guard, position, collapsing, finish] {
            if (guard && collapsing != isOpen(guard)) {
                applyPosition(guard, position);
            }
            finish();
        });
        slide->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }

    // The moving pane slides as a picture: laid out once, as it is (closing) or as it will be (opening).
    const QRect target = targetFrame(split, moving, position);
    QPixmap picture;
    QRect start;
    if (collapsing) {
        start = pane->geometry();
        picture = pane->grab();
    } else {
        // The divider is still shut at this point, so the pane is given its final size by hand to
        // be drawn with its final layout.
        pane->resize(target.size());
        picture = pane->grab(QRect(QPoint(0, 0), target.size()));
        // An opening picture starts just outside the splitter at full size: with a width of 800
        // and a pane of 200 it travels from x 800 to 600 when the handle is 5.
        start = sideBySide(split) ? QRect(split->width(), 0, target.width(), target.height())
                                  : QRect(0, split->height(), target.width(), target.height());
    }
    auto* snapshot = new QLabel(host);
    snapshot->setObjectName(QStringLiteral("splitSnapshot"));
    snapshot->setPixmap(picture);
    // Aligning to the leading edge keeps that part of the picture in view while a closing label
    // shrinks.
    snapshot->setAlignment(sideBySide(split) ? (Qt::AlignLeft | Qt::AlignVCenter) : (Qt::AlignTop | Qt::AlignHCenter));
    // The label is a child of the host, not of the splitter, so every frame is shifted into host
    // coordinates.
    const QPoint offset = split->mapTo(host, QPoint(0, 0));
    snapshot->setGeometry(start.translated(offset));
    snapshot->show();
    snapshot->raise();
    // When closing, the real divider jumps at once and the other pane fills the space under the
    // picture. When opening, it moves only after the slide.
    if (collapsing) {
        applyPosition(split, position);
    }
    QRect end = target.translated(offset);
    if (collapsing) {
        // A closing pane ends as a line at the far edge.
        end = sideBySide(split) ? QRect(offset.x() + split->width(), offset.y(), 0, split->height())
                                : QRect(offset.x(), offset.y() + split->height(), split->width(), 0);
    }
    // The animation belongs to the label, so destroying the label ends it too.
    auto* slide = new QPropertyAnimation(snapshot, "geometry", snapshot);
    slide->setDuration(duration);
    slide->setEasingCurve(QEasingCurve::InOutQuad);
    slide->setStartValue(snapshot->geometry());
    slide->setEndValue(end);
    QPointer<QLabel> snapshotGuard(snapshot);
    QObject::connect(slide, &QAbstractAnimation::finished, split, [guard, snapshotGuard, collapsing, position, finish] {
        if (snapshotGuard) {
            // Deferred deletion keeps the picture up until the real pane has been put in place
            // below.
            snapshotGuard->deleteLater();
        }
        if (guard && !collapsing && isOpen(guard)) {
            applyPosition(guard, position);
        }
        finish();
    });
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}
