#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class SyncFacade;

// The repairs offered for one cloud store, shown in a popover from its row of the Synchronization pane: a forced
// synchronisation, a rebuild of the local copy from the cloud, and a reset that erases the cloud content after the
// user confirmed it (Cancel is the default answer).
class SyncTroubleshootingPopover : public QWidget {
    Q_OBJECT
public:
    [[nodiscard]] QLabel* titleLabel() const { return title_; }
    [[nodiscard]] QPushButton* forceButton() const { return force_; }
    [[nodiscard]] QPushButton* rebuildButton() const { return rebuild_; }
    [[nodiscard]] QPushButton* resetButton() const { return reset_; }

    // The confirmation asked before a reset; the reset runs only from its Continue.
    static void confirmReset(const QString& message, QWidget* window, std::function<void()> reset);

protected:
    SyncTroubleshootingPopover(std::shared_ptr<SyncFacade> facade, const QString& title, QWidget* parent);

    std::shared_ptr<SyncFacade> facade_;

private:
    QLabel* title_ = nullptr;
    QPushButton* force_ = nullptr;
    QPushButton* rebuild_ = nullptr;
    QPushButton* reset_ = nullptr;
};

// The cloud folder's popover.
class DropboxSettingViewController : public SyncTroubleshootingPopover {
    Q_OBJECT
public:
    explicit DropboxSettingViewController(std::shared_ptr<SyncFacade> facade, QWidget* parent = nullptr);
    [[nodiscard]] static QString resetWarningMessage();

    void forceSynchronizationPressed();
    void rebuildCachePressed();
    void resetDropboxPressed();
};

// The iCloud store's popover.
class iCloudPreferenceViewController : public SyncTroubleshootingPopover {
    Q_OBJECT
public:
    explicit iCloudPreferenceViewController(std::shared_ptr<SyncFacade> facade, QWidget* parent = nullptr);

    void forceRefresh();
    void rebuildCache();
    void resetIcloudContent();
};
