#pragma once

#include "store/services/ReplaceableService.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The file panels and desktop hand-overs of the backup windows, behind one port so that tests answer them. Each
// panel is window-modal on the window it is asked for and a child of it: closing that window (a lock closes every
// sheet through the window manager) closes the panel too. The answer is empty when the user cancelled.
class BackupFilePanels : public ReplaceableService<BackupFilePanels> {
public:
    using Answer = std::function<void(const QString& path)>;
    // Why a chosen file is not taken, in words for the user; empty when it is.
    using Refusal = std::function<QString(const QString& path)>;

    virtual ~BackupFilePanels() = default;

    // One existing backup file ("qvbk", "qvbu", "qvbx", "qvbz").
    virtual void chooseBackupFile(QWidget* window, const Answer& answer);
    // Where to save a file; the panel starts on `proposedPath` and adds `suffix` to a name without it. It never
    // offers to replace a file: a name `refuse` gives a reason for (when given) is told in the panel, which stays
    // open for another.
    virtual void chooseSaveLocation(QWidget* window, const QString& title, const QString& proposedPath,
                                    const QString& suffix, const Answer& answer, const Refusal& refuse);
    // One existing CSV file, the panel starting in `startFolder`.
    virtual void chooseCSVFile(QWidget* window, const QString& startFolder, const Answer& answer);
    // An existing folder.
    virtual void chooseFolder(QWidget* window, const QString& startFolder, const Answer& answer);
    // One existing file of `nameFilter` (as "Pictures (*.png *.jpg)"), the panel starting in the home folder.
    virtual void chooseFile(QWidget* window, const QString& title, const QString& nameFilter, const Answer& answer);
    // Opens the folder (or the folder holding the file) in the desktop's file manager.
    virtual void showInFileManager(const QString& path);
};
