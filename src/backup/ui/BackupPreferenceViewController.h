#pragma once

#include "backup/BackupFileInfo.h"
#include "shell/preferences/PreferencesViewController.h"

#include <QList>
#include <QPointer>

class AutomaticBackupSettingWindowController;
class QCheckBox;
class QComboBox;
class QFileSystemWatcher;
class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;

// The Backup pane of the preferences: automatic backups on or off, how often, how many to keep and where, the
// last and next backup, and the backups of the folder (kept current by a watch on the folder) with a restore
// button each. It opens the backup sheet, the restore sheet and the automatic-backup settings sheet over the
// preferences window.
class BackupPreferenceViewController : public PreferencesViewController {
    Q_OBJECT
public:
    static inline const QString Identifier = QStringLiteral("Backup");
    // Its place among the panes: after the shell's two, before Synchronization.
    static constexpr int Order = 2;
    // Columns by identifier, and the user-default flag that hides each.
    static inline const QStringList ColumnIds = {QStringLiteral("Date"), QStringLiteral("Items"),
                                                 QStringLiteral("Size"), QStringLiteral("Filename")};
    [[nodiscard]] static QString hiddenColumnKey(const QString& columnId);
    // The column a menu title names ("# items" is Items, "File name" is Filename).
    [[nodiscard]] static QString columnIdForMenuTitle(const QString& title);

    // Adds the pane to the preferences window's registry.
    static void registerInPreferences();

    explicit BackupPreferenceViewController(QWidget* parent = nullptr);
    ~BackupPreferenceViewController() override;

    [[nodiscard]] QString identifier() const override { return Identifier; }
    [[nodiscard]] QIcon toolbarItemImage() const override;
    [[nodiscard]] QString toolbarItemLabel() const override;

    [[nodiscard]] const QList<BackupFileInfo>& backupList() const { return backupList_; }
    [[nodiscard]] bool isAutomaticBackupActivated() const { return activated_; }
    [[nodiscard]] QCheckBox* autoBackupSwitch() const { return switch_; }
    [[nodiscard]] QComboBox* backupFreq() const { return frequency_; }
    [[nodiscard]] QComboBox* backupLength() const { return keep_; }
    [[nodiscard]] QLabel* backupDirAddr() const { return folder_; }
    [[nodiscard]] QLabel* folderNotice() const { return notice_; }
    [[nodiscard]] QLabel* lastBackupLabel() const { return last_; }
    [[nodiscard]] QLabel* nextBackupLabel() const { return next_; }
    [[nodiscard]] QTableWidget* backupListTableView() const { return table_; }
    [[nodiscard]] QMenu* columnMenu() const { return columnMenu_; }
    [[nodiscard]] AutomaticBackupSettingWindowController* settingsSheet() const;

    // The pane's actions.
    void setAutoBackup(bool on);
    void openAdvancedOption();
    void exportBackup();
    void importBackup();
    void restore(int row);
    void viewInFinder(int row);
    void openPath();
    void chooseFolder();
    void hideOrShowColumn(const QString& menuTitle);
    // The settings sheet's answer.
    void automaticBackupSettingWindowControllerIsActivated(bool activated);
    // Reads the folder again (the watch calls it on every change inside the folder).
    void refreshList();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void refreshSettings();
    void watchFolder();
    void sortList();
    void fillTable();
    // The folder the backups go to, checked: one that cannot be used goes back to the default folder and the
    // notice says so.
    void checkFolder();
    QWidget* sheetParent();

    QList<BackupFileInfo> backupList_;
    bool activated_ = false;
    int sortColumn_ = 0;
    Qt::SortOrder sortOrder_ = Qt::DescendingOrder;
    QCheckBox* switch_ = nullptr;
    QPushButton* settingsButton_ = nullptr;
    QComboBox* frequency_ = nullptr;
    QComboBox* keep_ = nullptr;
    QLabel* folder_ = nullptr;
    QLabel* notice_ = nullptr;
    QLabel* last_ = nullptr;
    QLabel* next_ = nullptr;
    QTableWidget* table_ = nullptr;
    QMenu* columnMenu_ = nullptr;
    QFileSystemWatcher* watcher_ = nullptr;
    QPointer<AutomaticBackupSettingWindowController> settings_;
};
