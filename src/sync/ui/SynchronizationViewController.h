#pragma once

#include "shell/preferences/PreferencesViewController.h"
#include "sync/RemoteStorageProvider.h"

#include <QList>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class SyncActivationFlow;
class SyncFacade;

// The Synchronization pane of the preferences: one row per cloud provider with its picture, its state, an
// activation button and a troubleshooting button. Turning the cloud folder on asks for the folder and offers to move
// categories into it; turning it off asks whether the categories stay on this computer.
class SynchronizationViewController : public PreferencesViewController {
    Q_OBJECT
public:
    static inline const QString Identifier = QStringLiteral("Synchronization Preferences");
    // After the shell's two panes and the Backup pane.
    static constexpr int Order = 3;
    // Asks the user for a folder; the answer is empty when cancelled.
    using FolderPicker = std::function<void(QWidget* parent, std::function<void(const QString& folder)> answer)>;

    // Adds the pane to the preferences window's registry, over the installed synchronisation, and installs the
    // question below.
    static void registerInPreferences();
    // A deletion of most of a store that synchronisation holds back is put to the user over the main window: the
    // default answer keeps everything; Delete lets the next look at the cloud folder apply it.
    static void installDeletionQuestion(const std::shared_ptr<SyncFacade>& facade);
    // Replaces the folder picker (tests); an empty one brings the file dialog back.
    static void setFolderPicker(FolderPicker picker);

    explicit SynchronizationViewController(std::shared_ptr<SyncFacade> facade, QWidget* parent = nullptr);
    ~SynchronizationViewController() override;

    [[nodiscard]] QString identifier() const override { return Identifier; }
    [[nodiscard]] QIcon toolbarItemImage() const override;
    [[nodiscard]] QString toolbarItemLabel() const override;

    [[nodiscard]] const QList<RemoteStorageProvider>& providers() const { return providers_; }
    [[nodiscard]] QPushButton* activationButton(int row) const { return rows_.value(row).activation; }
    [[nodiscard]] QPushButton* troubleshootingButton(int row) const { return rows_.value(row).troubleshooting; }
    [[nodiscard]] QLabel* stateLabel(int row) const { return rows_.value(row).state; }

    // The row actions, by the row's store name.
    void activationButtonPressed(const QString& contextName);
    void troubleshootingButtonPressed(QWidget* anchor, const QString& contextName);
    // Offers the sheet that moves categories into the cloud store, when some category lies outside it.
    void presentFirstCategoryMoveWindowForCloudName(const QString& cloudName, bool keep);
    // Rebuilds the rows from the current state.
    void refreshStorageProviders();

private:
    struct RowWidgets {
        QLabel* picture = nullptr;
        QLabel* state = nullptr;
        QPushButton* activation = nullptr;
        QPushButton* troubleshooting = nullptr;
    };
    void build();
    void updateRows();
    void askUnlink(const QString& providerName);
    [[nodiscard]] RemoteStorageState currentState() const;
    [[nodiscard]] QString stateText(const RemoteStorageProvider& provider) const;

    std::shared_ptr<SyncFacade> facade_;
    std::unique_ptr<SyncActivationFlow> flow_;
    QList<RemoteStorageProvider> providers_;
    QList<RowWidgets> rows_;
};
