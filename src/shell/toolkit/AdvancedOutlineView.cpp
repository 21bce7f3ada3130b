/*
 * Routes the editing keys of a tree view to an optional delegate and leaves the other keys to
 * QTreeView. The public slots take the same path as the keys, so a menu command and a key press
 * behave alike; without a delegate they do nothing.
 */
#include "shell/toolkit/AdvancedOutlineView.h"

#include <QKeyEvent>

AdvancedOutlineView::AdvancedOutlineView(QWidget* parent) : QTreeView(parent) {}

bool AdvancedOutlineView::canDelete() const {
    return advancedDelegate_ && advancedDelegate_->shouldDelete();
}

void AdvancedOutlineView::deleteSelection() {
    // Asked again at the moment of deleting, since the answer may have changed since a command was
    // enabled.
    if (canDelete()) {
        advancedDelegate_->advancedOutlineViewDidUserDelete(this);
    }
}

void AdvancedOutlineView::copy() {
    if (advancedDelegate_) {
        advancedDelegate_->copy(this);
    }
}

void AdvancedOutlineView::paste() {
    if (advancedDelegate_) {
        advancedDelegate_->paste(this);
    }
}

void AdvancedOutlineView::keyPressEvent(QKeyEvent* event) {
    // A Right key the delegate declines falls through to QTreeView, which expands or moves as
    // usual.
    if (event->key() == Qt::Key_Right && advancedDelegate_ &&
        advancedDelegate_->advancedOutlineViewDidUserDeleteRightKeyPressed(event)) {
        event->accept();
        return;
    }
    // While a row is being renamed the editor has the keys; these arrive only when the outline itself has focus.
    if (event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Backspace) {
        deleteSelection();
        // Accepted even when nothing may be deleted, so the key does not travel on to a parent
        // widget.
        event->accept();
        return;
    }
    // Handled before the base class, which would otherwise put the current cell's text on the
    // clipboard itself.
    if (event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        paste();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}
