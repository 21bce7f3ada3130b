#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class SyncFacade;

// What a person can do when a cloud store misbehaves, in a popover under its row of the pane: sync again now, build
// this computer's copy again from the cloud, or erase what the cloud holds, which is asked first with Cancel as the
// default.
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
