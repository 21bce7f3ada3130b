#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

// Automatic backups: a cross-platform backup of every user store written into the backup folder when one is due
// (counted in whole days since the last one), and the pruning of the oldest automatic backups beyond the number to
// keep. Every setting lives in the user defaults; nothing else is kept. Used on the main thread. Each setter
// announces what it changed, so that a settings pane can follow.
class AutomatedBackupUtil : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(bool success, const QString& error)>;

    static AutomatedBackupUtil& sharedInstance();
    // Forgets the clock of the tests.
    static void resetSharedInstance();
    // The clock of the due test and of the last backup date (tests set their own).
    void setClock(std::function<QDateTime()> now);

    // ---- Settings ----------------------------------------------------------------------------------------------
    [[nodiscard]] bool isAutoBackuActivated() const;
    void setIsAutoBackuActivated(bool on);
    // Days between two backups (1 when unset).
    [[nodiscard]] int backupFrequency() const;
    void setBackupFrequency(int days);
    // Automatic backups to keep; 0 keeps all.
    [[nodiscard]] int maxNbBackupFile() const;
    void setMaxNbBackupFile(int count);
    // Kept encrypted with this device's data key: readable only while the safe is open (else empty). An empty
    // password changes nothing.
    [[nodiscard]] QString backupPassword() const;
    void setBackupPassword(const QString& password);
    [[nodiscard]] QDateTime lastTimeBackupStamp() const;
    // An invalid date forgets the last backup.
    void setLastTimeBackupStamp(const QDateTime& when);
    [[nodiscard]] QString lastBackupFileName() const;
    void setLastBackupFileName(const QString& name);
    // The backup folder, kept as a path; the public documents folder until another is set.
    [[nodiscard]] QString URLBackupDirectory() const;
    void setURLBackupDirectory(const QString& path);
    [[nodiscard]] static QString defaultBackupDirectory();
    // Run at every unlock: a stored folder that is no longer a folder (or not an absolute path) or cannot be
    // written to goes back to the default folder. A folder that still works is kept. Answers whether it was reset.
    [[nodiscard]] bool resetBackupDirectoryIfUnusable();

    // ---- Pop-up menus --------------------------------------------------------------------------------------------
    // Frequencies: 1, 7, 14, 30, 90 and 180 days. Files to keep: 10, 50, 100 and "All" (0).
    [[nodiscard]] static QVariantList backupFrequencyAvailable();
    [[nodiscard]] static QVariantList maxNbBackupFileAvailable();
    // The row of the stored value, 0 when no row has it; the setters store that row's value (an index outside the
    // rows changes nothing).
    [[nodiscard]] int backupFrequencyIndex() const;
    void setBackupFrequencyIndex(int index);
    [[nodiscard]] int maxNbBackupFileIndex() const;
    void setMaxNbBackupFileIndex(int index);

    // "Never", or the last backup's date and time; the next backup's day (today when there was none).
    [[nodiscard]] QString localizedDescriptionOfLastBackupDate() const;
    [[nodiscard]] QString localizedDescriptionOfNextBackupDate() const;

    // ---- Work --------------------------------------------------------------------------------------------------
    // Automatic backups are on and at least `backupFrequency` whole days passed since the last one (one day ago
    // when there was none).
    [[nodiscard]] bool needBackupToBePerformed() const;
    // When due: a backup, then the pruning once it is in the folder. Otherwise completes at once with success.
    void performAutomatedBackupIfNecessaryWithCompletion(const Completion& completion);
    // A backup now: written with the stored password, then published in the backup folder under its name by one
    // rename (a file of that name already there fails it; nothing half-written is ever left in the folder).
    void performAutomatedBackupWithCompletion(const Completion& completion);
    // Removes the oldest automatic backups beyond the number to keep. Only files named exactly as automatic
    // backups are ("yyyy-MM-dd_HH-mm-ss_(N_items).qvbx") are counted or removed; the newest sort first by name.
    void cleanOldBackupIfNecessary() const;
    [[nodiscard]] static bool isAutomaticBackupName(const QString& fileName);

signals:
    void URLBackupDirectoryChanged();
    void lastTimeBackupStampChanged();
    void localizedDescriptionOfLastBackupDateChanged();
    void localizedDescriptionOfNextBackupDateChanged();
    void backupPasswordChanged();
    void isAutoBackuActivatedChanged();

private:
    AutomatedBackupUtil() = default;
    [[nodiscard]] QDateTime now() const;
    // Gives the archive the name `target` by one rename that never replaces a file; across disks a synced copy
    // under a hidden name is renamed instead. On failure nothing is left under `target`.
    [[nodiscard]] static bool publish(const QString& archive, const QString& target, QString* error);

    std::function<QDateTime()> now_;
};
