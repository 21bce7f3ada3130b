#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

class CategoryInteractionController;
class ItemInterationController;

// Walks the records an import is about to turn into items, one at a time: each record is made into an item of the
// import category the first time it is reached, the person may correct it and go back and forth, accept the rest
// at once, or cancel the whole import (the category and everything made so far are deleted). No widget: the view
// shows what the signals say and forwards the buttons.
class ReviewWorkflow : public QObject {
    Q_OBJECT
public:
    using ItemPtr = std::shared_ptr<ItemInterationController>;
    using CategoryPtr = std::shared_ptr<CategoryInteractionController>;
    // Makes and saves the item of one record in the category; may answer null when the record cannot be made.
    using PrepareBlock = std::function<ItemPtr(const QVariant& record, const CategoryPtr& category)>;
    // Runs on an item before the workflow leaves it.
    using ActionBlock = std::function<void(const ItemPtr& item)>;
    using CompletionBlock = std::function<void()>;
    // Saves the shown item with the person's corrections (the detail panel's save); the title is already set.
    // Answers false when the item could not be written.
    using SaveBlock = std::function<bool(const ItemPtr& item)>;
    // Makes the import category the current one.
    using CategoryBlock = std::function<void(const CategoryPtr& category)>;

    enum class State { Reviewing, Accepting, Finished, Cancelled };
    // Records made per turn of the event loop while accepting all.
    static constexpr int kAcceptSlice = 8;

    ReviewWorkflow(QVariantList records, CategoryPtr category, PrepareBlock prepare, ActionBlock action = {},
                   CompletionBlock completion = {}, QObject* parent = nullptr);
    ~ReviewWorkflow() override;

    // Replaces the default save (a commit with change notification).
    void setSaveBlock(SaveBlock save) { save_ = std::move(save); }
    // Replaces the default way of making the category current (the current-category manager).
    void setMakeCurrentBlock(CategoryBlock makeCurrent) { makeCurrent_ = std::move(makeCurrent); }

    // Shows the first record; without records nothing is shown and the review cannot go on.
    void startWorkflow();
    // The title field's text, given back to the shown item when it is saved.
    void setTitleText(const QString& title) { title_ = title; }
    [[nodiscard]] const QString& titleText() const { return title_; }

    void next();
    void previous();
    void acceptAll();
    void cancel();
    // The review is being closed from outside (the safe locks) while it accepts all: what is left is made now,
    // while the keys are still there, so the import is whole; the importer's completion does not run, its window
    // being gone. Nothing otherwise.
    void acceptRemainingNow();

    [[nodiscard]] State state() const { return state_; }
    [[nodiscard]] int stepIndex() const { return step_; }
    [[nodiscard]] int recordCount() const { return int(records_.size()); }
    [[nodiscard]] const ItemPtr& currentItem() const { return current_; }
    [[nodiscard]] const QList<ItemPtr>& preparedItems() const { return done_; }
    [[nodiscard]] const CategoryPtr& category() const { return category_; }

    // What the buttons show: Next reads "Finish" on the last record.
    [[nodiscard]] bool isLastRecord() const { return step_ == recordCount() - 1; }
    [[nodiscard]] bool canGoNext() const;
    [[nodiscard]] bool canGoBack() const { return state_ == State::Reviewing && step_ > 0; }
    [[nodiscard]] bool canAcceptAll() const { return canGoNext() && !isLastRecord(); }
    [[nodiscard]] bool canCancel() const { return state_ == State::Reviewing; }

signals:
    // A record is shown: the view builds a fresh panel for the item and shows its title.
    void itemShown(const ItemPtr& item, const QString& title);
    void buttonsChanged();
    // Accepting all started (busy) or ended. Emitted after the workflow has finished, so a lock that waited for
    // the end finds nothing left to do.
    void busyChanged(bool busy);
    // Finish or Accept all completed; the completion block has run.
    void finished();
    // The import was cancelled; the importer shows its own page again.
    void cancelled();
    // The shown item could not be saved: the review stays on it, with what was typed.
    void saveFailed(const ItemPtr& item);

private:
    void show(bool forward);
    [[nodiscard]] bool saveCurrent();
    void acceptSlice();
    // Makes the next `count` records (all that are left at most); answers whether some are still left.
    bool acceptRecords(int count);
    void finish(bool runCompletion = true);
    [[nodiscard]] ItemPtr itemForStep(int step, bool keep);

    QVariantList records_;
    CategoryPtr category_;
    PrepareBlock prepare_;
    ActionBlock action_;
    CompletionBlock completion_;
    SaveBlock save_;
    CategoryBlock makeCurrent_;
    QString title_;
    int step_ = 0;
    ItemPtr current_;
    QList<ItemPtr> done_;
    State state_ = State::Reviewing;
};
