#include "browser/cards/CardViewBox.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QMouseEvent>

CardViewBox::CardViewBox(QAbstractItemView* view, CardViewBoxDelegate* delegate, QObject* owner)
    : QObject(owner ? owner : view), view_(view), delegate_(delegate) {
    view_->viewport()->setMouseTracking(true);
    view_->viewport()->installEventFilter(this);
    // A card that goes away while hovered is left.
    if (view_->model()) {
        connect(view_->model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { moveInside({}); });
    }
}

// The viewport forgets the filter by itself when the box goes (and the box goes with its view).
CardViewBox::~CardViewBox() = default;

void CardViewBox::moveInside(const QModelIndex& index) {
    if (QModelIndex(inside_) == index) {
        return;
    }
    const QModelIndex left = inside_;
    inside_ = QPersistentModelIndex(index);
    if (left.isValid()) {
        delegate_->mouseExited(left);
    }
    if (index.isValid()) {
        delegate_->mouseEntered(index);
    }
}

bool CardViewBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_->viewport()) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseMove:
        moveInside(view_->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
        break;
    case QEvent::Leave:
        moveInside({});
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        if (dispatching_) {
            break;
        }
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        const QPersistentModelIndex index(view_->indexAt(at));
        if (!index.isValid()) {
            break;
        }
        if (mouse->button() == Qt::RightButton) {
            // Before the grid's own handling, which leads to the contextual menu.
            delegate_->rightClick(index);
            break;
        }
        if (mouse->button() != Qt::LeftButton) {
            break;
        }
        if (delegate_->pressInside(index, at)) {
            // A button took the press: its release is not a click on the card either.
            swallowRelease_ = true;
            return true;
        }
        // The grid's own handling first (the card is selected), then the click: a double click's first press is
        // a click, its second press the double click.
        dispatching_ = true;
        QCoreApplication::sendEvent(view_->viewport(), event);
        dispatching_ = false;
        if (index.isValid()) {
            if (event->type() == QEvent::MouseButtonDblClick) {
                delegate_->doubleClick(index);
            } else {
                delegate_->simpleClick(index);
            }
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (swallowRelease_) {
            swallowRelease_ = false;
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
