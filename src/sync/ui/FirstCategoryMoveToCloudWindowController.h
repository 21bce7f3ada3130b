#pragma once

#include "sync/CategoryMoveWorker.h"
#include "sync/CategoryToMoveObject.h"

#include "platform/NotificationCenter.h"

#include <QDialog>

class CategoryMoveWaitingPhase;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The sheet offered right after a cloud storage was turned on: it first waits, when the cloud is new on this
// computer and already holds items, until they have arrived; then it lists this computer's categories with a check
// box each, beside those already in the clouds, and moves the chosen ones into the cloud store.
class FirstCategoryMoveToCloudWindowController : public QDialog {
    Q_OBJECT
public:
    struct Lists {
        QString computerName;
        CategoryToMoveList local;   // may be moved
        CategoryToMoveList iCloud;  // already in iCloud, shown only
        CategoryToMoveList dropbox; // already in the cloud folder, shown only
    };

    // `remoteItems`: the item files counted in the cloud (ignored with `keep`, the cloud store being known here).
    FirstCategoryMoveToCloudWindowController(QString cloudName, bool keep, qint64 remoteItems, Lists lists,
                                             CategoryMoveWorker::Ports movePorts, QWidget* parent = nullptr,
                                             CategoryMoveWorker::Timing timing = {});
    ~FirstCategoryMoveToCloudWindowController() override;

    [[nodiscard]] bool isWaiting() const;
    [[nodiscard]] QProgressBar* progressBar() const { return progress_; }
    [[nodiscard]] QPushButton* okButton() const { return ok_; }
    [[nodiscard]] QPushButton* skipButton() const { return skip_; }
    [[nodiscard]] QCheckBox* selectAllCheckbox() const { return selectAll_; }
    [[nodiscard]] QTreeWidget* outlineView() const { return outline_; }
    [[nodiscard]] const Lists& lists() const { return lists_; }
    [[nodiscard]] CategoryMoveWorker* worker() const { return worker_; }

    void skip();
    void okButtonPressed();
    void selectAllValueChanged();

protected:
    void reject() override;

private:
    void build();
    void showSelection();
    void fillOutline();
    void addSection(const QString& title, const CategoryToMoveList& rows);
    void updateSelectAll();

    QString cloudName_;
    Lists lists_;
    CategoryMoveWaitingPhase* waiting_ = nullptr;
    CategoryMoveWorker* worker_ = nullptr;
    NotificationObserver selectionObserver_;
    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
    QWidget* waitingView_ = nullptr;
    QLabel* waitingLabel_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QWidget* listBox_ = nullptr;
    QTreeWidget* outline_ = nullptr;
    QCheckBox* selectAll_ = nullptr;
    QPushButton* skip_ = nullptr;
    QPushButton* ok_ = nullptr;
    bool moving_ = false;
};
