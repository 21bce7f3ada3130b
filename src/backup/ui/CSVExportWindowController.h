#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The sheet that ends a CSV export: how many items went into which file, the items left out (their key is not
// on this device), the warning that the file is not encrypted, and buttons to show the file's folder or close.
class CSVExportWindowController : public QDialog {
    Q_OBJECT
public:
    CSVExportWindowController(const QString& fileURL, qint64 itemCount, const QStringList& skipped,
                              QWidget* parent = nullptr);

    // Makes the sheet and asks the window manager to show it over the main window.
    static CSVExportWindowController* showSheet(const QString& fileURL, qint64 itemCount, const QStringList& skipped);

    [[nodiscard]] QString fileURL() const { return fileURL_; }
    [[nodiscard]] qint64 itemCount() const { return itemCount_; }
    [[nodiscard]] QLabel* exportExplanation() const { return explanation_; }
    [[nodiscard]] QLabel* exportWarning() const { return warning_; }
    // Shown only when items were left out.
    [[nodiscard]] QPlainTextEdit* skippedList() const { return skipped_; }
    [[nodiscard]] QPushButton* showInFolderButton() const { return showButton_; }
    [[nodiscard]] QPushButton* okButton() const { return okButton_; }

    void showInFolderButtonPressed();
    void okButtonPressed();

private:
    QString fileURL_;
    qint64 itemCount_ = 0;
    QLabel* explanation_ = nullptr;
    QLabel* warning_ = nullptr;
    QPlainTextEdit* skipped_ = nullptr;
    QPushButton* showButton_ = nullptr;
    QPushButton* okButton_ = nullptr;
};
