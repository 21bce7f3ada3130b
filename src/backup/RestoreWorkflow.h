#pragma once

#include "backup/ImportExportResult.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

// What the restore sheet does, without its widgets: a backup file and its key are chosen and the backup is opened
// into the import store; then its contents are shown and the user appends it to the local store or replaces the
// local store with it. The backup's keys stay in memory until the user chooses: cancelling after the open leaves
// every keys file as it was. The sheet draws the state and forwards the user's input; everything here runs on the
// main thread.
class RestoreWorkflow : public QObject {
    Q_OBJECT
public:
    enum class Step { Open, Import };
    enum class Mode { Append, Replace };

    explicit RestoreWorkflow(QObject* parent = nullptr);
    ~RestoreWorkflow() override;

    // The backup file; in automatic-backup mode the stored automatic-backup password is put in and the backup is
    // opened at once.
    void setUrl(const QString& path);
    void setAutomaticBackup(bool automatic);
    void setPassword(const QString& password);

    [[nodiscard]] QString url() const { return url_; }
    [[nodiscard]] QString password() const { return password_; }
    [[nodiscard]] Step step() const { return step_; }
    [[nodiscard]] bool isBusy() const { return busy_; }
    // The file's name, and its size and date ("12.0 KB - …"); empty without a file.
    [[nodiscard]] QString fileTitle() const;
    [[nodiscard]] QString fileInfo() const;
    // Open is possible with a file and a password, while nothing runs.
    [[nodiscard]] bool canOpen() const;
    // The password field takes input when a file is chosen and the field is still empty (and in automatic-backup
    // mode, so that an older key can be typed).
    [[nodiscard]] bool isPasswordFieldEnabled() const;
    // "Your backup contains:" with the category and item texts, once the backup is open.
    [[nodiscard]] QString backupContents() const { return contents_; }

    // Opens the backup into the import store (0.1 s later, as the sheet lets its progress display start first).
    void open();
    // Brings the open backup into the local store.
    void import(Mode mode);
    // Ends the workflow: a backup being opened stops (nothing of it is kept), the waiting-for-import folder is
    // emptied and the backup's keys are forgotten.
    void cancel();

signals:
    void changed();
    void progressChanged(double value);
    // A failure to show in an alert with one "OK" button.
    void failed(const QString& title, const QString& message);
    // The backup is in the local store ("Your collection of items has been restored").
    void restored(const QString& message);

private:
    void setBusy(bool busy);
    void opened(const ImportExportResult& result);

    QString url_;
    QString password_;
    bool automatic_ = false;
    bool busy_ = false;
    Step step_ = Step::Open;
    QString contents_;
    std::shared_ptr<const DataKeyTable> keys_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Read by the engine's cancel block while a backup is opened.
    std::shared_ptr<std::atomic_bool> stop_ = std::make_shared<std::atomic_bool>(false);
};
