#pragma once

#include "backup/keychain/KeyChainModel.h"
#include "browser/review/NewItemCreationWorkflowViewController.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The keyring import sheet: the web, FTP and Wi-Fi passwords of the desktop's keyring, grouped by kind, each with a
// tick box (a group's box ticks or clears all of it). Import makes every ticked entry an item at once; Review
// shows them one by one first. Either way the entries land in a new category of the local store. The reading, the
// grouping, the ticks and the item making live in KeyChainModel; this draws them and runs the two roads.
class KeyChainWindowController : public QDialog {
    Q_OBJECT
public:
    // Reads the source at once.
    explicit KeyChainWindowController(std::shared_ptr<SecretSource> source, QWidget* parent = nullptr);
    ~KeyChainWindowController() override;

    // Makes the sheet over this source and asks the window manager to show it over the main window; null when it
    // was refused.
    static KeyChainWindowController* showSheet(std::shared_ptr<SecretSource> source);

    [[nodiscard]] KeyChainModel& dataModel() { return *dataModel_; }

    [[nodiscard]] QTreeWidget* outlineView() const { return outline_; }
    // The tick box of a group row, and of an entry row inside its group; null outside the outline.
    [[nodiscard]] QCheckBox* groupCheckbox(int group) const;
    [[nodiscard]] QCheckBox* entryCheckbox(int group, int entry) const;
    // The cell an entry row shows.
    [[nodiscard]] QWidget* entryCell(int group, int entry) const;
    // Why there is nothing to tick, or that some entries sit in a locked keyring; hidden otherwise.
    [[nodiscard]] QLabel* messageLabel() const { return message_; }
    [[nodiscard]] QPushButton* cancelButton() const { return cancelButton_; }
    [[nodiscard]] QPushButton* importButton() const { return importButton_; }
    [[nodiscard]] QPushButton* reviewButton() const { return reviewButton_; }
    [[nodiscard]] QProgressBar* activityView() const { return activityView_; }
    // The review while it is shown.
    [[nodiscard]] NewItemCreationWorkflowViewController* review() const { return review_; }

    void cancelButtonPressed();
    void importButtonPressed();
    void reviewButtonPressed();
    // A group's box was clicked: a box left partly ticked becomes ticked, and the group follows the box.
    void selectedKeychainTypeValueChanged(QCheckBox* sender);

    // The alert texts of the two roads and of the permission notice. Entries `leftOut` made no item because
    // their password could not be kept as it is; they are listed.
    [[nodiscard]] static QString noticeMessage();
    [[nodiscard]] static QString importedMessage(const CatICPtr& category, bool reviewed, int withoutPassword,
                                                 const QList<KeyChainObjectPtr>& leftOut = {});

private:
    void buildOutline();
    // Every tick, group box and count as the model has them, and the buttons.
    void reloadSelection();
    static void showGroupSelection(const KeyChainType& group, QCheckBox* box, QLabel* count);
    void updateButtons();
    void showActivityViewForGlobalImport();
    void hideActivityViewForGlobalImport();
    // Fetches the passwords of the ticked entries one per turn of the event loop, then makes the items.
    void fetchNextPassword(int index);
    void importFetched();
    void finishImport(const CatICPtr& category, bool reviewed, int withoutPassword,
                      const QList<KeyChainObjectPtr>& leftOut);
    void workflowViewControllerDidCancel();
    void setBatch(bool busy);

    std::unique_ptr<KeyChainModel> dataModel_;
    bool busy_ = false;
    bool inBatch_ = false;
    // The entries of the import under way, how many of them the keyring gave no password for, and those left out
    // of the review because their password can't be imported as it is.
    QList<KeyChainObjectPtr> importing_;
    int withoutPassword_ = 0;
    QList<KeyChainObjectPtr> leftOut_;
    QStackedWidget* pages_ = nullptr;
    QWidget* keychainView_ = nullptr;
    QLabel* message_ = nullptr;
    QTreeWidget* outline_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* importButton_ = nullptr;
    QPushButton* reviewButton_ = nullptr;
    QProgressBar* activityView_ = nullptr;
    QPointer<NewItemCreationWorkflowViewController> review_;
};
