/*
 * Steps through import records, turning each into an item with the prepare block and saving it
 * before moving on. step_ is the position and done_ holds the items reached by going forward, at
 * the index of their record, so going back shows the same item again. Accept all leaves this path
 * and makes the remaining records in slices from the event loop. Finishing and cancelling both end
 * the review, and state_ makes later calls return early.
 */
#include "browser/review/ReviewWorkflow.h"

#include "model/categories/CategoryInteractionController.h"
#include "model/categories/CurrentCategoryManager.h"
#include "model/items/ItemInterationController.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"

#include <QDebug>
#include <QTimer>

ReviewWorkflow::ReviewWorkflow(QVariantList records, CategoryPtr category, PrepareBlock prepare, ActionBlock action,
                               CompletionBlock completion, QObject* parent)
    : QObject(parent), records_(std::move(records)), category_(std::move(category)), prepare_(std::move(prepare)),
      action_(std::move(action)), completion_(std::move(completion)) {
    // An unchanged item has nothing to write, which is not a failure.
    save_ = [](const ItemPtr& item) {
        return !item->shouldCommitDataChange() || item->commitChangesWithChangeNotification(true);
    };
    makeCurrent_ = [](const CategoryPtr& category) {
        CurrentCategoryManager::sharedInstance().setCurrentCategoryIC(category);
    };
}

ReviewWorkflow::~ReviewWorkflow() = default;

bool ReviewWorkflow::canGoNext() const {
    return state_ == State::Reviewing && step_ < recordCount();
}

// Without records only the buttons are refreshed: no item is shown and no completion runs.
void ReviewWorkflow::startWorkflow() {
    if (records_.isEmpty()) {
        qInfo() << "import review: the workflow has no record to review";
        emit buttonsChanged();
        return;
    }
    step_ = 0;
    show(true);
}

// The step must be a valid record index. A null item is kept too, since leaving it out would shift
// the later entries of done_ against their records.
ReviewWorkflow::ItemPtr ReviewWorkflow::itemForStep(int step, bool keep) {
    if (step < done_.size())
        return done_.at(step);
    ItemPtr item = prepare_ ? prepare_(records_.at(step), category_) : nullptr;
    if (keep)
        done_.append(item);
    return item;
}

void ReviewWorkflow::show(bool forward) {
    // Going forward reaches a record for the first time at most once: it is prepared then and kept.
    current_ = forward ? itemForStep(step_, true) : done_.value(step_);
    title_ = current_ ? current_->title().value_or(QString()) : QString();
    emit buttonsChanged();
    emit itemShown(current_, title_);
}

// The edited title reaches the item only here, before the save block decides whether there is
// anything to write. No item or no save block counts as saved.
bool ReviewWorkflow::saveCurrent() {
    if (!current_)
        return true;
    (void)current_->setTitle(title_);
    if (!save_ || save_(current_))
        return true;
    emit saveFailed(current_);
    return false;
}

void ReviewWorkflow::next() {
    if (!canGoNext())
        return;
    if (action_ && current_)
        action_(current_);
    if (!saveCurrent())
        return;
    if (!isLastRecord()) {
        ++step_;
        show(true);
        return;
    }
    finish();
}

void ReviewWorkflow::previous() {
    if (!canGoBack())
        return;
    if (action_ && current_)
        action_(current_);
    if (!saveCurrent())
        return;
    // Every earlier step was reached by going forward, so its item is in done_.
    --step_;
    show(false);
}

void ReviewWorkflow::acceptAll() {
    if (!canAcceptAll() || !saveCurrent())
        return;
    state_ = State::Accepting;
    emit buttonsChanged();
    emit busyChanged(true);
    if (action_ && current_)
        action_(current_);
    // The shown record has been handled above, so the slices begin with the one after it.
    ++step_;
    // The rest is made in slices on later turns of the event loop, so the window keeps drawing its spinner.
    QTimer::singleShot(0, this, &ReviewWorkflow::acceptSlice);
}

// Handles at most count records and tells whether some remain. With 25 records, step_ at 5 and a
// count of 10, it stops at 15 and returns true.
bool ReviewWorkflow::acceptRecords(int count) {
    for (int made = 0; made < count && step_ < recordCount(); ++made, ++step_) {
        current_ = itemForStep(step_, false);
        if (action_ && current_)
            action_(current_);
    }
    return step_ < recordCount();
}

void ReviewWorkflow::acceptSlice() {
    // A slice may still be queued after acceptRemainingNow has finished the work; it ends here.
    if (state_ != State::Accepting)
        return;
    if (acceptRecords(kAcceptSlice)) {
        QTimer::singleShot(0, this, &ReviewWorkflow::acceptSlice);
        return;
    }
    // acceptRecords leaves step_ one past the end, so 5 records end at 5 and are set back to 4,
    // the last index.
    step_ = recordCount() - 1;
    finish();
    emit busyChanged(false);
}

void ReviewWorkflow::acceptRemainingNow() {
    if (state_ != State::Accepting)
        return;
    (void)acceptRecords(recordCount());
    // Passing the full record count above leaves nothing over. The completion and the switch to
    // the category are skipped on this path, but finished is still emitted.
    step_ = recordCount() - 1;
    finish(false);
    emit busyChanged(false);
}

void ReviewWorkflow::finish(bool runCompletion) {
    state_ = State::Finished;
    emit buttonsChanged();
    if (runCompletion && makeCurrent_ && category_)
        makeCurrent_(category_);
    if (runCompletion && completion_)
        completion_();
    emit finished();
}

void ReviewWorkflow::cancel() {
    if (!canCancel())
        return;
    state_ = State::Cancelled;
    // A failed deletion is only logged; the review is cancelled all the same.
    if (category_ && !category_->deleteCatWithDBCommit(true, true))
        qWarning() << "import review: the import category could not be deleted";
    current_.reset();
    done_.clear();
    emit buttonsChanged();
    NotificationCenter::defaultCenter().post(Notifications::REFRESH_DB);
    emit cancelled();
}
