#pragma once

#include "browser/review/ReviewWorkflow.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class MacItemDetailCollectionController;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The page of an import sheet on which the records to import are reviewed one by one: the item's title, its detail
// panel with every field open for correction, and Cancel, Previous, Accept all and Next (Finish on the last record).
// Leaving an item saves what was corrected; when that fails the person is told and the item stays on screen. The
// importer makes the workflow, places this view in its sheet and starts it; the rules live in ReviewWorkflow.
class NewItemCreationWorkflowViewController : public QWidget {
    Q_OBJECT
public:
    // Builds the panel that shows an item inside the host; the default is the item detail panel in creation and
    // edit mode.
    using PanelFactory = std::function<QWidget*(const ReviewWorkflow::ItemPtr& item, QWidget* host)>;

    NewItemCreationWorkflowViewController(QVariantList records, ReviewWorkflow::CategoryPtr category,
                                          ReviewWorkflow::PrepareBlock prepare, ReviewWorkflow::ActionBlock action = {},
                                          ReviewWorkflow::CompletionBlock completion = {}, QWidget* parent = nullptr);
    ~NewItemCreationWorkflowViewController() override;

    void setPanelFactory(PanelFactory factory) { panelFactory_ = std::move(factory); }
    // Called when the person cancels: the importer shows its own page again.
    void setCancelHandler(std::function<void()> handler) { cancelHandler_ = std::move(handler); }

    void startWorkflow();
    [[nodiscard]] ReviewWorkflow& workflow() { return *workflow_; }

    [[nodiscard]] QPushButton* nextButton() const { return nextButton_; }
    [[nodiscard]] QPushButton* previousButton() const { return previousButton_; }
    [[nodiscard]] QPushButton* acceptAllButton() const { return acceptAllButton_; }
    [[nodiscard]] QPushButton* cancelButton() const { return cancelButton_; }
    [[nodiscard]] QLineEdit* titleField() const { return titleField_; }
    [[nodiscard]] QProgressBar* activityView() const { return activityView_; }
    [[nodiscard]] QWidget* itemDetailView() const { return itemDetailView_; }
    // The detail panel of the shown item; null with another panel or no item.
    [[nodiscard]] MacItemDetailCollectionController* detailPanel() const;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void updateWorkflowButtons();
    void holdBusyFlag(bool busy);
    void initItemDetailView(const ReviewWorkflow::ItemPtr& item);
    [[nodiscard]] QWidget* defaultPanel(const ReviewWorkflow::ItemPtr& item, QWidget* host);
    // Writes the panel's fields into the item and commits it; false when it was not written.
    [[nodiscard]] bool saveShownItem(const ReviewWorkflow::ItemPtr& item);

    ReviewWorkflow* workflow_ = nullptr;
    bool holdsBusyFlag_ = false;
    PanelFactory panelFactory_;
    std::function<void()> cancelHandler_;
    QLineEdit* titleField_ = nullptr;
    QWidget* itemDetailView_ = nullptr;
    QVBoxLayout* detailLayout_ = nullptr;
    QWidget* panel_ = nullptr;
    QPointer<MacItemDetailCollectionController> detailPanel_;
    QLabel* progressLabel_ = nullptr;
    QProgressBar* activityView_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* previousButton_ = nullptr;
    QPushButton* acceptAllButton_ = nullptr;
    QPushButton* nextButton_ = nullptr;
};
