/*
 * Decides where Tab and Shift+Tab go at the ends of the cards. Each setter stores one end and
 * calls refreshLinkage, which rebuilds both lookup tables from scratch and keeps the event filter
 * on just the views that take part. eventFilter then looks up the view that received the key in
 * one of the tables and moves the focus itself.
 */
#include "browser/detail/KeyboardManagerItem.h"

#include <QKeyEvent>

KeyboardManagerItem::KeyboardManagerItem(QObject* parent) : QObject(parent) {}

void KeyboardManagerItem::setEnd(QPointer<QWidget>& end, QWidget* view) {
    end = view;
    refreshLinkage();
}

void KeyboardManagerItem::setTitleResponder(QWidget* view) {
    setEnd(title_, view);
}
void KeyboardManagerItem::setFirstMainCardResponder(QWidget* view) {
    setEnd(firstMain_, view);
}
void KeyboardManagerItem::setLastMainCardResponder(QWidget* view) {
    setEnd(lastMain_, view);
}
void KeyboardManagerItem::setFirstNoteCardResponder(QWidget* view) {
    setEnd(firstNote_, view);
}
void KeyboardManagerItem::setLastNoteCardResponder(QWidget* view) {
    setEnd(lastNote_, view);
}
void KeyboardManagerItem::setFirstContactCardResponder(QWidget* view) {
    setEnd(firstContact_, view);
}
void KeyboardManagerItem::setLastContactCardResponder(QWidget* view) {
    setEnd(lastContact_, view);
}
void KeyboardManagerItem::setFirstWebCardResponder(QWidget* view) {
    setEnd(firstWeb_, view);
}
void KeyboardManagerItem::setLastWebCardResponder(QWidget* view) {
    setEnd(lastWeb_, view);
}

// A card with a single text field has the same first and last view, so its loop points at itself
// and Tab stays there. In cycling mode the title gets no link, and the main card leads back to its
// own start.
void KeyboardManagerItem::refreshLinkage() {
    next_.clear();
    previous_.clear();
    if (cyclingMode_) {
        link(lastMain_, firstMain_);
    } else {
        link(title_, firstMain_);
        link(lastMain_, firstNote_);
    }
    link(lastContact_, firstContact_);
    link(lastWeb_, firstWeb_);
    // Views no longer linked go back to the window's own tab order.
    for (const QPointer<QWidget>& view : std::as_const(watched_)) {
        if (view && !next_.contains(view) && !previous_.contains(view))
            view->removeEventFilter(this);
    }
    watched_.removeIf([this](const QPointer<QWidget>& view) {
        return !view || (!next_.contains(view) && !previous_.contains(view));
    });
}

// An unknown source gives no link at all, while an unknown target is stored as null for
// eventFilter to find.
void KeyboardManagerItem::link(QWidget* from, QWidget* to) {
    if (!from)
        return;
    next_.insert(from, to);
    watch(from);
    if (to) {
        previous_.insert(to, from);
        watch(to);
    }
}

void KeyboardManagerItem::watch(QWidget* view) {
    if (watched_.contains(view))
        return;
    view->installEventFilter(this);
    watched_.append(view);
}

bool KeyboardManagerItem::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Shift is masked out because it only gives the direction, which is read below from
    // Key_Backtab or from Shift with Key_Tab.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (modifiers != Qt::NoModifier)
        return false; // Ctrl+Tab and the like belong to the window
    const bool backwards =
        key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
    if (!backwards && key->key() != Qt::Key_Tab)
        return false;
    const QHash<const QObject*, QPointer<QWidget>>& links = backwards ? previous_ : next_;
    const auto found = links.constFind(watched);
    if (found == links.constEnd())
        return false;
    // A null target, never known or since destroyed, falls through to the final return: the key is
    // consumed and the focus stays.
    if (QWidget* target = found->data()) {
        if (!target->isVisible() || !target->isEnabled())
            return false; // a hidden tab's field: the window's own order goes on
        target->setFocus(backwards ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    }
    return true;
}
