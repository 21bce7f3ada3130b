/*
 * Puts a ReviewWorkflow on screen: button clicks and title edits go to the workflow, and its
 * signals come back to set the buttons, build a panel for the item and show progress or a failed
 * save. The workflow holds the position and the state; this view holds only widgets and the
 * application's busy flag. Saving runs the other way, as the workflow calls saveShownItem to
 * collect the panel's fields before it leaves an item. Handlers and a panel factory should be in
 * place before startWorkflow, which shows the first record at once.
 */
#include "browser/review/NewItemCreationWorkflowViewController.h"

#include "browser/detail/MacItemDetailCollectionController.h"
#include "browser/detail/SubItemViewPrototype.h"
#include "model/items/ItemInterationController.h"
#include "shell/logic/WindowManager.h"
#include "store/resources/LocaleManager.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString text(const char* key) {
    return LocaleManager::translate(QString::fromUtf8(key));
}

} // namespace

NewItemCreationWorkflowViewController::NewItemCreationWorkflowViewController(
    QVariantList records, ReviewWorkflow::CategoryPtr category, ReviewWorkflow::PrepareBlock prepare,
    ReviewWorkflow::ActionBlock action, ReviewWorkflow::CompletionBlock completion, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("newItemCreationWorkflowViewController"));
    // The workflow is a child of this view and goes with it, so the blocks below can hold a plain
    // this.
    workflow_ = new ReviewWorkflow(std::move(records), std::move(category), std::move(prepare), std::move(action),
                                   std::move(completion), this);
    panelFactory_ = [this](const ReviewWorkflow::ItemPtr& item, QWidget* host) { return defaultPanel(item, host); };
    // Replaces the workflow's own save block, which commits the item without reading the panel's
    // fields.
    workflow_->setSaveBlock([this](const ReviewWorkflow::ItemPtr& item) { return saveShownItem(item); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    auto* titleRow = new QHBoxLayout;
    auto* titleLabel = new QLabel(text("Title:"), this);
    titleField_ = new QLineEdit(this);
    titleField_->setObjectName(QStringLiteral("titleField"));
    progressLabel_ = new QLabel(this);
    progressLabel_->setObjectName(QStringLiteral("progressLabel"));
    titleRow->addWidget(titleLabel);
    titleRow->addWidget(titleField_, 1);
    titleRow->addWidget(progressLabel_);
    layout->addLayout(titleRow);

    itemDetailView_ = new QWidget(this);
    itemDetailView_->setObjectName(QStringLiteral("itemDetailView"));
    itemDetailView_->setMinimumSize(420, 270);
    detailLayout_ = new QVBoxLayout(itemDetailView_);
    detailLayout_->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(itemDetailView_, 1);

    auto* buttons = new QHBoxLayout;
    cancelButton_ = new QPushButton(text("Cancel"), this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    activityView_ = new QProgressBar(this);
    activityView_->setObjectName(QStringLiteral("activityView"));
    activityView_->setRange(0, 0); // turning while the rest is accepted
    activityView_->setTextVisible(false);
    activityView_->setMaximumWidth(120);
    // Shown only between the workflow's two busyChanged signals.
    activityView_->hide();
    previousButton_ = new QPushButton(text("Previous"), this);
    previousButton_->setObjectName(QStringLiteral("previousButton"));
    acceptAllButton_ = new QPushButton(text("Accept all"), this);
    acceptAllButton_->setObjectName(QStringLiteral("acceptAllButton"));
    nextButton_ = new QPushButton(text("Next"), this);
    nextButton_->setObjectName(QStringLiteral("nextButton"));
    nextButton_->setDefault(true);
    buttons->addWidget(cancelButton_);
    buttons->addStretch(1);
    buttons->addWidget(activityView_);
    buttons->addWidget(previousButton_);
    buttons->addWidget(acceptAllButton_);
    buttons->addWidget(nextButton_);
    layout->addLayout(buttons);

    // textEdited reports typing only. With textChanged, the setText made for each shown item would
    // be sent back to the workflow as an edit.
    connect(titleField_, &QLineEdit::textEdited, workflow_, &ReviewWorkflow::setTitleText);
    connect(nextButton_, &QPushButton::clicked, workflow_, &ReviewWorkflow::next);
    connect(previousButton_, &QPushButton::clicked, workflow_, &ReviewWorkflow::previous);
    connect(acceptAllButton_, &QPushButton::clicked, workflow_, &ReviewWorkflow::acceptAll);
    connect(cancelButton_, &QPushButton::clicked, workflow_, &ReviewWorkflow::cancel);
    connect(workflow_, &ReviewWorkflow::buttonsChanged, this,
            &NewItemCreationWorkflowViewController::updateWorkflowButtons);
    // The workflow emits buttonsChanged before itemShown, so the title field is already enabled
    // when it is given the focus here.
    connect(workflow_, &ReviewWorkflow::itemShown, this,
            [this](const ReviewWorkflow::ItemPtr& item, const QString& title) {
                initItemDetailView(item);
                titleField_->setText(title);
                titleField_->setFocus();
            });
    // The spinner and the application's busy flag follow the same signal, so both last until the
    // final record is made and the completion has run.
    connect(workflow_, &ReviewWorkflow::busyChanged, this, [this](bool busy) {
        activityView_->setVisible(busy);
        holdBusyFlag(busy);
    });
    connect(workflow_, &ReviewWorkflow::saveFailed, this, [this] {
        WindowManager::sharedInstance().displayWarningWithMessage(
            text("This item could not be saved. Your changes are still shown: please try again."), window());
    });
    // The handler is looked up when the signal arrives, so it can be set after construction.
    connect(workflow_, &ReviewWorkflow::cancelled, this, [this] {
        if (cancelHandler_)
            cancelHandler_();
    });

    // Before the start there is no item: the buttons take the workflow's initial state and an
    // empty widget fills the panel's place.
    updateWorkflowButtons();
    initItemDetailView(nullptr);
}

// When the view is destroyed while records are still being accepted, no busyChanged(false) will
// arrive, and the application would stay marked as busy.
NewItemCreationWorkflowViewController::~NewItemCreationWorkflowViewController() {
    holdBusyFlag(false);
}

void NewItemCreationWorkflowViewController::holdBusyFlag(bool busy) {
    // While everything is accepted the application is busy: a lock waits for the whole import (it runs in slices
    // on later turns of the event loop, and items made after the keys went would be lost).
    if (busy == holdsBusyFlag_)
        return;
    // The member records whether this view set the flag. Repeated calls change nothing, and a
    // release without an earlier hold, as in the destructor after a normal review, does not end a
    // batch that someone else began.
    holdsBusyFlag_ = busy;
    WindowManager::sharedInstance().setIsAppInBatch(busy);
}

// A spontaneous hide comes from the window system, for example when the window is minimised, and
// leaves the slices running. For other hides acceptRemainingNow returns at once unless the
// workflow is accepting, so hiding the page during an ordinary review makes no items.
void NewItemCreationWorkflowViewController::hideEvent(QHideEvent* event) {
    // The sheet closes under the review while it accepts all (a lock that does not wait, as for the computer's
    // sleep, closes every sheet before the keys go): the rest is made now rather than lost without a word.
    if (!event->spontaneous())
        workflow_->acceptRemainingNow();
    QWidget::hideEvent(event);
}

// Only defaultPanel sets this pointer, and QPointer turns null when the panel is deleted, so a
// panel from another factory is never reported here.
MacItemDetailCollectionController* NewItemCreationWorkflowViewController::detailPanel() const {
    return detailPanel_.data();
}

void NewItemCreationWorkflowViewController::startWorkflow() {
    workflow_->startWorkflow();
}

// Everything is derived again from the workflow on each buttonsChanged, so no button state has to
// be kept in step by hand.
void NewItemCreationWorkflowViewController::updateWorkflowButtons() {
    const ReviewWorkflow& flow = *workflow_;
    const bool reviewing = flow.state() == ReviewWorkflow::State::Reviewing;
    nextButton_->setText(flow.isLastRecord() ? text("Finish") : text("Next"));
    nextButton_->setEnabled(flow.canGoNext());
    // On the last record Finish already accepts everything that is left, so the button is hidden
    // there.
    acceptAllButton_->setVisible(reviewing && !flow.isLastRecord());
    acceptAllButton_->setEnabled(flow.canAcceptAll());
    // Hidden on the first record; elsewhere it stays visible and is only disabled while going back
    // is not possible.
    previousButton_->setVisible(flow.stepIndex() > 0 && flow.recordCount() > 0);
    previousButton_->setEnabled(flow.canGoBack());
    cancelButton_->setEnabled(flow.canCancel());
    titleField_->setEnabled(reviewing && flow.recordCount() > 0);
    // The index counts from 0 and the display from 1: index 2 of 8 records reads "3 / 8".
    progressLabel_->setText(flow.recordCount() > 0
                                ? QStringLiteral("%1 / %2").arg(flow.stepIndex() + 1).arg(flow.recordCount())
                                : text("No item to review"));
}

void NewItemCreationWorkflowViewController::initItemDetailView(const ReviewWorkflow::ItemPtr& item) {
    // A fresh panel for every record shown.
    delete panel_;
    // The old panel is deleted first, which also takes it out of the layout. Without an item or a
    // factory a blank widget takes its place, so panel_ is set for the lines below. A factory must
    // return a widget, since its result is used unchecked.
    panel_ = item && panelFactory_ ? panelFactory_(item, itemDetailView_) : new QWidget(itemDetailView_);
    panel_->setObjectName(QStringLiteral("reviewPanel"));
    detailLayout_->addWidget(panel_);
}

QWidget* NewItemCreationWorkflowViewController::defaultPanel(const ReviewWorkflow::ItemPtr& item, QWidget* host) {
    // Creation mode: the review's own title field stands for the panel's; edit mode: every field can be corrected.
    auto* panel = new MacItemDetailCollectionController(host);
    panel->setItemIC(item);
    panel->setIsInCreationMode(true);
    panel->setIsInVerticalMode(true);
    // The panel is given the review's title field, so this field must be created before the first
    // item is shown.
    panel->setTitleFieldInCreationModeOnly(titleField_);
    (void)panel->setIsInEditMode(true);
    detailPanel_ = panel;
    return panel;
}

// The workflow calls this after it has put the title into the item. The fields are copied first,
// because shouldCommitDataChange is asked about the item as corrected. An unchanged item counts as
// saved even without the key; a changed one needs the key and a successful commit.
bool NewItemCreationWorkflowViewController::saveShownItem(const ReviewWorkflow::ItemPtr& item) {
    // With a panel from another factory, or one for a different item, nothing is copied and the
    // item is saved as it stands.
    if (detailPanel_ && detailPanel_->itemIC() == item) {
        // Fields and views are paired by position, so both lists must be in the same order. The
        // loop ends with the shorter one: 8 fields and 6 views copy the first 6.
        const QList<SubItemInteractionController> faces = item->subItemICs();
        const QList<SubItemViewPrototype*> shown = detailPanel_->faceItems();
        for (int i = 0; i < faces.size() && i < shown.size(); ++i)
            shown.at(i)->dumpValueInSubItem(faces.at(i));
    }
    // Without the safe's key the corrections cannot be encrypted: nothing is written and they stay on screen. The
    // workflow's saveFailed tells the person.
    return !item->shouldCommitDataChange() ||
           (item->isEncryptionKeyAvailable() && item->commitChangesWithChangeNotification(true));
}
