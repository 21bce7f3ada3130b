/*
 * Shows the result of a CSV export as a sheet: how many items went to which file, which were left
 * out, and a warning about the file. Callers use showSheet, which builds the dialog and passes it
 * to the window manager. Both buttons end by closing the current sheet through that manager, which
 * in turn deletes the dialog.
 */
#include "backup/ui/CSVExportWindowController.h"

#include "backup/ui/BackupFilePanels.h"
#include "backup/ui/BackupSheetKit.h"
#include "shell/logic/WindowManager.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using BackupSheetKit::translated;

CSVExportWindowController::CSVExportWindowController(const QString& fileURL, qint64 itemCount,
                                                     const QStringList& skipped, QWidget* parent)
    : QDialog(parent), fileURL_(fileURL), itemCount_(itemCount) {
    setObjectName(QStringLiteral("CSVExportWindowController"));
    setWindowTitle(translated("CSV export complete!"));
    auto* title = BackupSheetKit::titleLabel(translated("CSV export complete!"), this);
    // The count is turned into text so that both values fit one arg() call. Chained calls would
    // rescan the result, and a path containing "%1" or "%2" could be altered.
    explanation_ = BackupSheetKit::textLabel(
        translated("%1 items were exported to: %2").arg(QString::number(itemCount), QDir::toNativeSeparators(fileURL)),
        QStringLiteral("exportExplanation"), this);
    explanation_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    QVBoxLayout* layout = BackupSheetKit::sheetLayout(this);
    layout->addWidget(title);
    layout->addWidget(explanation_);
    // The list and its heading exist only when something was skipped, so skipped_ is assigned in
    // this branch alone.
    if (!skipped.isEmpty()) {
        layout->addWidget(BackupSheetKit::textLabel(
            translated("%1 items were left out because their key is not on this device:").arg(skipped.size()),
            QStringLiteral("skippedExplanation"), this));
        skipped_ = new QPlainTextEdit(skipped.join(QLatin1Char('\n')), this);
        skipped_->setObjectName(QStringLiteral("skippedList"));
        skipped_->setReadOnly(true);
        // The height is fixed, so a long list scrolls inside the box instead of stretching the
        // sheet.
        skipped_->setFixedHeight(90);
        layout->addWidget(skipped_);
    }
    warning_ = BackupSheetKit::textLabel(
        translated("Warning: An export file is not encrypted. Delete it as soon as you don't need it anymore."),
        QStringLiteral("exportWarning"), this);
    warning_->setStyleSheet(QStringLiteral("color: #b3261e;"));
    layout->addWidget(warning_);

    showButton_ = BackupSheetKit::button(translated("Show in Folder"), QStringLiteral("showInFinderButton"), this);
    okButton_ = BackupSheetKit::button(translated("OK"), QStringLiteral("okButton"), this);
    // button() turned auto-default off, so this is what lets Enter confirm the sheet.
    okButton_->setDefault(true);
    connect(showButton_, &QPushButton::clicked, this, &CSVExportWindowController::showInFolderButtonPressed);
    connect(okButton_, &QPushButton::clicked, this, &CSVExportWindowController::okButtonPressed);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(showButton_);
    buttons->addStretch(1);
    buttons->addWidget(okButton_);
    layout->addSpacing(4);
    layout->addLayout(buttons);
    setFixedWidth(500);
}

// No parent window is named, so the sheet goes over the main window. A null result means it was
// refused and has already been deleted.
CSVExportWindowController* CSVExportWindowController::showSheet(const QString& fileURL, qint64 itemCount,
                                                                const QStringList& skipped) {
    auto* sheet = new CSVExportWindowController(fileURL, itemCount, skipped);
    return BackupSheetKit::showSheet(sheet) ? sheet : nullptr;
}

void CSVExportWindowController::showInFolderButtonPressed() {
    // The path is used before the sheet is closed, because closing deletes this object and
    // fileURL_ with it.
    BackupFilePanels::instance()->showInFileManager(fileURL_);
    WindowManager::sharedInstance().closeSheet();
}

// Goes through the window manager, not accept(), so the manager's record of the open sheet stays
// in step. Nothing may touch members after this call.
void CSVExportWindowController::okButtonPressed() {
    WindowManager::sharedInstance().closeSheet();
}
