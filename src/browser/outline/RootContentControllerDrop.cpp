// Dragging categories out of the outline, and drops of categories, items and files onto its rows.

#include "browser/outline/CategoryOutlineModel.h"
#include "browser/outline/CategoryPasscodeGate.h"
#include "browser/outline/OutlineBatch.h"
#include "browser/outline/RootContentController.h"
#include "model/categories/CategoryInteractionController.h"
#include "model/categories/CurrentCategoryManager.h"
#include "model/outline/SectionCategoryInteractionController.h"
#include "platform/Motion.h"
#include "shell/logic/WindowManager.h"
#include "store/resources/LocaleManager.h"
#include "store/stores/ContextManagement.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTreeView>

namespace {

using CategoryPtr = RootContentController::CategoryPtr;

QString tr_(const char* key) {
    return LocaleManager::translate(QString::fromUtf8(key));
}

// Where a point of the outline's viewport drops: onto a row (child index -1) or between the children of a
// section. The upper and lower quarters of a category row are the gaps before and after it.
struct DropPlace {
    // An invalid parent stands for the top level, as in validateDrop and acceptDrop, which take
    // both values unchanged.
    QModelIndex parent;
    int childIndex = -1;
};

// Turns a viewport position into the pair that validateDrop expects. For a category row at y 100
// that is 40 high, the quarter is 10: y below 110 is the gap before the row, y from 129 on is the
// gap after it, and 110 to 128 is the row itself.
DropPlace dropPlaceAt(const QTreeView* view, const QPoint& at) {
    const QModelIndex index = view->indexAt(at);
    if (!index.isValid()) {
        // Below the last row: the end of the top level.
        return {QModelIndex(), view->model()->rowCount()};
    }
    const QRect row = view->visualRect(index);
    // At least one pixel, so that even a row less than four pixels high keeps a gap at its top.
    const int quarter = std::max(1, row.height() / 4);
    if (!index.parent().isValid()) {
        // A section header: its upper part is the gap before it, the rest is the start of its list.
        if (at.y() < row.top() + quarter) {
            // For the section in row 2 this is place 2 of the top level, between the sections.
            return {QModelIndex(), index.row()};
        }
        return {index, 0};
    }
    if (at.y() < row.top() + quarter) {
        return {index.parent(), index.row()};
    }
    // QRect's bottom is top plus height minus 1, so the lower zone is one pixel taller than the
    // upper one.
    if (at.y() >= row.bottom() - quarter) {
        return {index.parent(), index.row() + 1};
    }
    return {index, -1};
}

// The outline's viewport: starts drags of category rows and takes drops.
class OutlineDragAndDrop : public QObject {
public:
    // The outline is also the QObject parent, so the filter is deleted together with it and its
    // two pointers need no release.
    explicit OutlineDragAndDrop(RootContentController* outline)
        : QObject(outline), outline_(outline), view_(outline->outlineView()) {}

protected:
    // The outline is touched only for mouse and drag events: the viewport also passes the events of its own
    // destruction through here, when the outline is already half torn down.
    bool eventFilter(QObject* watched, QEvent* event) override {
        QTreeView* view = view_;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // A press of another button stores (-1, -1), which keeps the following moves from
            // starting a drag. The press itself is not consumed, so the view still selects the
            // row.
            pressAt_ = mouse->button() == Qt::LeftButton ? mouse->position().toPoint() : QPoint(-1, -1);
            break;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The pointer must travel the platform's drag distance first, so a click with a slight
            // jitter stays a click.
            if ((mouse->buttons() & Qt::LeftButton) && pressAt_.x() >= 0 &&
                (mouse->position().toPoint() - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
                // The row under the press is dragged, not the one the pointer has reached in the
                // meantime.
                const QModelIndex index = view->indexAt(pressAt_);
                pressAt_ = QPoint(-1, -1);
                if (startDrag(index)) {
                    return true;
                }
            }
            break;
        }
        case QEvent::DragEnter: {
            // Entering only asks whether anything here could take the payload; each position decides below.
            auto* enter = static_cast<QDragEnterEvent*>(event);
            const QMimeData* mimeData = enter->mimeData();
            // A category counts only while this outline is dragging one itself, because
            // draggedCategory is set just for that time. Category data in the payload alone is not
            // enough.
            if (OutlinePasteboard::hasItems(mimeData) || OutlinePasteboard::hasFiles(mimeData) ||
                outline_->draggedCategory()) {
                enter->setDropAction(Qt::CopyAction);
                enter->accept();
            } else {
                enter->ignore();
            }
            // Consumes the event, so the view's own drag handling does not override the answer
            // given here.
            return true;
        }
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            const DropPlace place = dropPlaceAt(view, drag->position().toPoint());
            // Asked again at each new position, since the answer depends on the row and on the gap
            // under the pointer.
            if (outline_->validateDrop(drag->mimeData(), place.parent, place.childIndex)) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::DragLeave:
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const DropPlace place = dropPlaceAt(view, drop->position().toPoint());
            // The check is repeated because acceptDrop relies on it: acceptDropItem, for example,
            // does not look for smart views or locked categories itself.
            if (outline_->validateDrop(drop->mimeData(), place.parent, place.childIndex) &&
                outline_->acceptDrop(drop->mimeData(), place.parent, place.childIndex)) {
                // The drag source is told that a copy was made, so it has no reason to remove its
                // originals.
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
            } else {
                drop->ignore();
            }
            return true;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Drags the category of the given row and returns when the drag is over. A section header or
    // an empty place has no category; the result is then false, and the mouse move goes on to the
    // view.
    bool startDrag(const QModelIndex& index) {
        const CategoryPtr category = outline_->model()->categoryAt(index);
        if (!category) {
            return false;
        }
        auto* mimeData = new QMimeData;
        mimeData->setData(CategoryInteractionController::CategoryPasteboardType,
                          CategoryInteractionController::pasteboardDataForCategories({category}));
        auto* drag = new QDrag(outline_->outlineView());
        // The drag object takes ownership of the mime data.
        drag->setMimeData(mimeData);
        const QRect row = outline_->outlineView()->visualRect(index);
        drag->setPixmap(outline_->outlineView()->viewport()->grab(row));
        drag->setHotSpot(pressAt_ - row.topLeft());
        // Must be set before exec, which runs the whole drag including the drop: validateDrop and
        // acceptDropCategory read both values in that time. They are cleared right after it, so a
        // later drop of items or files is not taken for a category.
        outline_->setDraggedCategory(category, outline_->model()->sectionOf(index));
        drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        outline_->setDraggedCategory(nullptr, nullptr);
        return true;
    }

    RootContentController* outline_;
    QTreeView* view_;
    // Where the left button went down, in viewport coordinates; a negative x means that no drag
    // can start.
    QPoint pressAt_{-1, -1};
};

} // namespace

void RootContentController::installDragAndDrop() {
    outlineView()->setAcceptDrops(true);
    // Drag events arrive at the viewport, not at the view around it, so the viewport has to accept
    // drops and carry the filter.
    outlineView()->viewport()->setAcceptDrops(true);
    outlineView()->setDragEnabled(false); // drags are started by the filter below, category rows only
    outlineView()->viewport()->installEventFilter(new OutlineDragAndDrop(this));
}

void RootContentController::setDraggedCategory(const CategoryPtr& category, const SectionPtr& section) {
    dragguedCategory_ = category;
    // Clearing the category clears its section too, so the two never disagree.
    draggedSection_ = category ? section : nullptr;
}

// Decides without changing anything, as it runs for every move of a drag. The order of the tests,
// items before a dragged category before files, matches acceptDrop, so the payload that was
// approved is the one that gets handled.
bool RootContentController::validateDrop(const QMimeData* mimeData, const QModelIndex& parent, int childIndex) const {
    if (!mimeData) {
        return false;
    }
    const CategoryPtr target = childIndex < 0 ? model()->categoryAt(parent) : nullptr;
    if (OutlinePasteboard::hasItems(mimeData)) {
        // Onto a category that takes items and is not the one whose items are dragged (the current one).
        const CategoryPtr current = CurrentCategoryManager::sharedInstance().currentCategoryIC();
        // A category without an id is never taken for the current one, since two missing ids would
        // otherwise compare as equal.
        const bool isCurrent = target && current && current->catID() && current->catID() == target->catID();
        return target && !target->isSmartView() && !isCurrent && !CategoryPasscodeGate::isLockedProtected(target);
    }
    if (dragguedCategory_) {
        if (childIndex < 0) {
            // A category goes between rows, never onto one.
            return false;
        }
        if (!parent.isValid()) {
            return true; // the top level: answered, then refused when dropped
        }
        const SectionPtr section = model()->categoryAt(parent) ? nullptr : model()->sectionOf(parent);
        // Smart views stay among smart views and categories among categories. Another section of
        // the same kind passes here, and acceptDropCategory decides the rest.
        return section && draggedSection_ && section->isSmartView() == draggedSection_->isSmartView();
    }
    if (OutlinePasteboard::hasFiles(mimeData)) {
        // The payload must name at least one local file.
        return target && !target->isSmartView() && !CategoryPasscodeGate::isLockedProtected(target) &&
               !OutlinePasteboard::localFiles(mimeData).isEmpty();
    }
    return false;
}

// True means that the drop was taken, not that it has succeeded: imports and moves to another
// section finish later and report their own failures or refresh the outline then.
bool RootContentController::acceptDrop(const QMimeData* mimeData, const QModelIndex& parent, int childIndex) {
    const CategoryPtr target = childIndex < 0 ? model()->categoryAt(parent) : nullptr;
    if (OutlinePasteboard::hasItems(mimeData)) {
        return acceptDropItem(mimeData, target);
    }
    if (dragguedCategory_) {
        return acceptDropCategory(parent, childIndex);
    }
    if (OutlinePasteboard::hasFiles(mimeData)) {
        return acceptDropExternalItemItemsInformation(mimeData, target);
    }
    return false;
}

bool RootContentController::acceptDropItem(const QMimeData* mimeData, const CategoryPtr& target) {
    const QList<ItemICPtr> items = OutlinePasteboard::items(mimeData);
    if (items.isEmpty() || !target) {
        return false;
    }
    QPointer<RootContentController> self(this);
    OutlineBatch::start(window(), Motion::durationMs(1000), [self, target, items](OutlineBatch* batch) {
        target->importItems(items, false, [self, batch](bool success) {
            if (self) {
                self->refreshCategoryContent();
            }
            batch->finish();
            if (!success) {
                WindowManager::sharedInstance().displayWarningWithMessage(
                    tr_("Some cards could not be moved. The cards that were not moved are unchanged."));
            }
        });
    });
    return true;
}

// Handles two cases: a new place within the same section, done at once, and a move to another
// section, which waits for the passcode and the store.
bool RootContentController::acceptDropCategory(const QModelIndex& parent, int childIndex) {
    if (!parent.isValid() || model()->categoryAt(parent)) {
        return false; // the top level, or onto a category
    }
    const SectionPtr section = model()->sectionOf(parent);
    if (!section) {
        return false;
    }
    if (draggedSection_ && section->sectionKey() == draggedSection_->sectionKey()) {
        // A reorder inside its own section.
        const int count = model()->rowCount(parent);
        int p = -1;
        for (int r = 0; r < count && p < 0; ++r) {
            const CategoryPtr shown = model()->categoryAt(model()->index(r, 0, parent));
            // Compared by id, because the model may hold another object for the same category.
            if (shown && shown->catID() == dragguedCategory_->catID()) {
                p = r;
            }
        }
        if (p < 0) {
            return false;
        }
        // The gap is counted with the dragged row still in place, so a target below it moves up by
        // one once the row is taken out. With A, B, C, D, dropping A (0) into gap 3 gives q = 2
        // and the order B, C, A, D; dropping D (3) into gap 1 keeps q = 1 and gives A, D, B, C.
        const int q = p < childIndex ? childIndex - 1 : childIndex;
        // Both gaps next to the row itself lead to q equal to p, so such a drop changes nothing
        // and is refused.
        if (q == p || q < 0 || q >= count) {
            return false;
        }
        // The section is changed first and the row follows only on success. After a failure the
        // refresh shows the order that the section really has.
        if (!section->moveCategoryICFromIndex(p, q)) {
            WindowManager::sharedInstance().displayWarningWithMessage(tr_("The category could not be moved."));
            refreshData();
            return false;
        }
        moveCategoryICAtIndex(p, q, section);
        return true;
    }
    // Smart views can be reordered within their section but not moved to another one, although
    // validateDrop lets such a drop through.
    if (section->isSmartView()) {
        return false;
    }
    // Another categories section: the category moves to that section's store, after its own passcode.
    const CategoryPtr dragged = dragguedCategory_;
    const auto store = section->fileContext();
    if (!store) {
        return false;
    }
    const CategoryPtr current = CurrentCategoryManager::sharedInstance().currentCategoryIC();
    // Noted before the move, because the category may be represented by a new object afterwards.
    const bool wasCurrent = current && current->catID() == dragged->catID();
    // The callbacks use copies of the dragged category and its target, since startDrag clears the
    // members as soon as the drag ends, possibly before the passcode is typed.
    QPointer<RootContentController> self(this);
    (void)CategoryPasscodeGate::ask(dragged, outlineView(), [self, dragged, store, section, childIndex, wasCurrent] {
        ContextManagement::sharedInstance().createCategory(
            dragged->coreDataCategory(), childIndex, 0, store,
            [self, section, wasCurrent](const ManagedObjectPtr& created, bool ok) {
                // The moved category is made current before refreshData runs, which then selects
                // it in its new section. Without this the refresh would look for it under the old
                // section.
                if (ok && created && wasCurrent) {
                    CurrentCategoryManager::setCurrentCategoryICInSectionIC(
                        CategoryInteractionController::CategoryInteractionControllerWithCat(created), section);
                }
                if (!ok) {
                    WindowManager::sharedInstance().displayWarningWithMessage(
                        tr_("The category could not be moved. It stays where it was, with all its cards."));
                }
                if (self) {
                    // Runs after a failure as well, so the rows match the stored categories either
                    // way.
                    self->refreshData();
                }
            });
    });
    return true;
}

bool RootContentController::acceptDropExternalItemItemsInformation(const QMimeData* mimeData,
                                                                   const CategoryPtr& target) {
    const QStringList paths = OutlinePasteboard::localFiles(mimeData);
    if (paths.isEmpty() || !target) {
        return false;
    }
    QPointer<RootContentController> self(this);
    // The list is reloaded whatever the outcome, since part of the files may have been imported.
    target->importFiles(paths, 0, [self](bool, const QString&) {
        if (self) {
            self->refreshCategoryContent();
        }
    });
    return true;
}
