#pragma once

#include "backup/ImportExportResult.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class SectionCategoryInteractionController;

// What the backup sheet does, without its widgets: the user picks a section of the outline (it only decides the
// warnings: the archive always holds every user store), types a password twice, the checks run, the archive is
// written into the temporary backup folder and finally moved where the user chose. Runs on the main thread.
class ExportBackupWorkflow : public QObject {
    Q_OBJECT
public:
    using SectionPtr = std::shared_ptr<SectionCategoryInteractionController>;

    // What the Backup button meets first; each of the first three is told before the writing may start.
    enum class Check {
        NoDataInSection, // "Notice": the chosen section has no category; nothing more happens
        AllStoresEmpty,  // "Warning" with Continue / Cancel
        UnpairedItems,   // "Warning" with Continue / Cancel
        Ready,
    };

    explicit ExportBackupWorkflow(QObject* parent = nullptr);
    ~ExportBackupWorkflow() override;

    // The outline's visible sections without the smart views, in the user's order, read when the workflow is
    // made; the one holding most items is chosen.
    [[nodiscard]] const QList<SectionPtr>& availableSections() const { return sections_; }
    [[nodiscard]] QStringList sectionTitles() const;
    [[nodiscard]] int sectionIndex() const { return sectionIndex_; }
    void setSectionIndex(int index);
    // The position of the largest total; a later one wins only when strictly larger, so ties and an all-empty
    // list give the first.
    [[nodiscard]] static int preselectedSectionIndex(const QList<qint64>& totals);

    void setPassword(const QString& password);
    void setConfirmation(const QString& confirmation);
    // The Backup button takes a press once a password is typed and nothing runs.
    [[nodiscard]] bool isBackupEnabled() const;
    // The password's strength, 0 (empty) to 5.
    [[nodiscard]] int securityLevel() const;

    // The chosen section holds at least one category.
    [[nodiscard]] bool hasDataToSave() const;
    // The password is not empty and equals its confirmation.
    [[nodiscard]] bool canExport() const;
    // The first of the three checks that stops the press, in their order. `from` skips those the user already
    // answered with Continue.
    [[nodiscard]] Check check(Check from = Check::NoDataInSection) const;

    // Writes the archive (0.1 s later, so that the progress display starts first). Refused while busy or when
    // the confirmation does not match.
    bool write();
    // Asks the running write to stop; it ends with `finished` and nothing is left behind.
    void cancel();
    [[nodiscard]] bool isBusy() const { return busy_; }
    // The archive written, in the temporary backup folder; empty before.
    [[nodiscard]] QString archive() const { return archive_; }
    // The written archive is still in the temporary backup folder, waiting to be saved.
    [[nodiscard]] bool hasArchive() const;
    // What the writer left out of the archive, in words for the user; empty when the archive holds everything.
    [[nodiscard]] QString leftOut() const { return leftOut_; }

    // The name the save panel uses: unchanged when it ends with ".qvbx", else with ".qvbx" added.
    [[nodiscard]] static QString fileNameWithBackupSuffix(const QString& name);
    // The file a name chosen in the save panel becomes (the backup suffix added to its name).
    [[nodiscard]] static QString targetOfChosenFile(const QString& chosen);
    // Why the archive cannot be saved as that chosen file, in words for the user; empty when it can. A backup never
    // replaces a file, so a name that is taken is refused while the panel is still open.
    [[nodiscard]] static QString refusalOfChosenFile(const QString& chosen);
    // Moves the written archive to the chosen file (its folder made when missing); never replaces a file. False,
    // with a sentence for the user, when it could not; the archive then stays where it was, to be saved elsewhere.
    [[nodiscard]] bool moveArchiveTo(const QString& target, QString* error);

signals:
    void changed();
    void progressChanged(double value);
    // The write ended: success with `archive()` set, a failure with its reason, or a cancel.
    void finished(const ImportExportResult& result);

private:
    QList<SectionPtr> sections_;
    int sectionIndex_ = 0;
    QString password_;
    QString confirmation_;
    bool busy_ = false;
    QString archive_;
    QString leftOut_;
    std::shared_ptr<std::atomic_bool> cancelled_ = std::make_shared<std::atomic_bool>(false);
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
