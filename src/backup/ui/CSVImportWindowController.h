#pragma once

#include "backup/csv/CSVImportModel.h"
#include "browser/review/NewItemCreationWorkflowViewController.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTableWidgetItem;

// The CSV import sheet: the file (chosen through the file panels), the delimiter, the template, then a grid of
// the whole file whose header row maps each column to a field and whose first column says which rows are
// imported. Import Items makes every flagged row an item at once; Preview Items reviews them one by one first.
// Either way the rows land in a new category. The rules live in CSVImportModel; this draws them.
class CSVImportWindowController : public QDialog {
    Q_OBJECT
public:
    explicit CSVImportWindowController(QWidget* parent = nullptr);
    ~CSVImportWindowController() override;

    // Makes the sheet and asks the window manager to show it over the main window; null when it was refused.
    static CSVImportWindowController* showSheet();

    [[nodiscard]] CSVImportModel& model() { return model_; }
    [[nodiscard]] bool isDataTableExpanded() const { return dataTableExpanded_; }

    [[nodiscard]] QLabel* pathLabel() const { return pathLabel_; }
    [[nodiscard]] QPushButton* fileOpenButton() const { return fileOpenButton_; }
    [[nodiscard]] QComboBox* delimiterPopup() const { return delimiterPopup_; }
    [[nodiscard]] QComboBox* templatesPopup() const { return templatesPopup_; }
    [[nodiscard]] QLabel* templateDetailsLabel() const { return templateDetails_; }
    [[nodiscard]] QTableWidget* headerTable() const { return headerTable_; }
    [[nodiscard]] QTableWidget* dataTable() const { return dataTable_; }
    // The field pop-up over a grid column (1 and up).
    [[nodiscard]] QComboBox* fieldPopup(int column) const;
    [[nodiscard]] QCheckBox* importAllCheckbox() const { return importAll_; }
    [[nodiscard]] QMenu* gridMenu() const { return gridMenu_; }
    [[nodiscard]] QPushButton* cancelButton() const { return cancelButton_; }
    [[nodiscard]] QPushButton* previewButton() const { return previewButton_; }
    [[nodiscard]] QPushButton* importButton() const { return importButton_; }
    [[nodiscard]] QProgressBar* activityView() const { return activityView_; }
    // The review while it is shown.
    [[nodiscard]] NewItemCreationWorkflowViewController* review() const { return review_; }

    // The buttons and the grid's menu.
    void fileOpenButtonPressed();
    void buttonPreviewClick();
    void buttonImportClick();
    void buttonCancelClick();
    // Flags (Select) or unflags (Deselect) the rows highlighted in the grid.
    void updateSelectedRows(bool import);

    // The width a grid column gets for its texts and pop-up titles.
    [[nodiscard]] int maxWidthForColumnAtIndex(int column) const;

private:
    void fileChosen(const QString& path);
    // After each read: the grid when it gave rows, else the grid hidden and the user warned.
    void showReadOutcome();
    void displayDataTable(bool show);
    void buildTableView();
    void reloadFieldPopups();
    void reloadFlags();
    void updateImportButtonsStatus();
    void setBusy(bool busy);
    void importFinished(const CatICPtr& category);
    void reviewCancelled();

    CSVImportModel model_;
    bool dataTableExpanded_ = false;
    bool reloading_ = false;
    QStackedWidget* pages_ = nullptr;
    QWidget* importLayoutView_ = nullptr;
    QLabel* pathLabel_ = nullptr;
    QPushButton* fileOpenButton_ = nullptr;
    QComboBox* delimiterPopup_ = nullptr;
    QComboBox* templatesPopup_ = nullptr;
    QLabel* templateDetails_ = nullptr;
    QLabel* step4_ = nullptr;
    QWidget* gridPart_ = nullptr;
    QTableWidget* headerTable_ = nullptr;
    QTableWidget* dataTable_ = nullptr;
    QCheckBox* importAll_ = nullptr;
    QMenu* gridMenu_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* previewButton_ = nullptr;
    QPushButton* importButton_ = nullptr;
    QProgressBar* activityView_ = nullptr;
    QPointer<NewItemCreationWorkflowViewController> review_;
};
