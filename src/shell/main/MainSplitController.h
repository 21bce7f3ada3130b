#pragma once

#include "shell/door/DoorContainedViewController.h"
#include "shell/sheets/HelpViewController.h"
#include "shell/toolkit/HUDViewController.h"

#include "platform/NotificationCenter.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QSplitter;

// The content of the main window behind the main door: the category outline on the left, the item list on the
// right. As the main door's inside controller it runs the unlock (passcode check, log in, opening) and logs out
// the moment the door starts to close, so no key outlives a lock.
class MainSplitController : public QWidget, public DoorContainedViewController {
    Q_OBJECT
public:
    explicit MainSplitController(QWidget* parent = nullptr);

    [[nodiscard]] QSplitter* splitView() const { return splitView_; }

    // The unlock: a WexDot entry is resolved to the candidate that passes; a wrong passcode shakes the door; a
    // passcode the store cannot log in with keeps the door closed and says so; otherwise out-of-date pictures are
    // made again behind the door's progress, an automatic backup that is due runs behind its spinner, and the door
    // opens (unless a lock came meanwhile).
    void openDoorWithPassword(const QString& password, const QString& passwordType, DoorContainerController* door);
    [[nodiscard]] static bool checkPassword(const QString& password);
    // The divider stays between 200 and 300 points, and leaves at least 800 to the right.
    [[nodiscard]] static int constrainDividerPosition(int proposed, int splitWidth);
    // The outline and the item list show again what the open safe holds now (the current section and category
    // are taken back from the settings). Nothing happens while the safe is closed: the next unlock reloads.
    void reloadData();
    // A favourite changed: a shown saved search that looks at favourites runs again.
    void refreshFavoriteSearch();

    void doorAuthenticateWithPassword(DoorContainerController* door, const QString& password) override;
    [[nodiscard]] QString doorPasswordType(DoorContainerController* door) override;
    void doorWillOpen(DoorContainerController* door) override;
    void doorDidOpen(DoorContainerController* door) override;
    void doorWillClose(DoorContainerController* door) override;
    void doorDidClose(DoorContainerController* door) override;
    [[nodiscard]] bool doorMustRefreshPasswordTypeOnPasswordTypeChange(const QVariant& passwordObject) override;
    [[nodiscard]] bool doorMustTakeFirstResponderWhenApplicationBecomesActive(DoorContainerController*) override {
        return true;
    }

    // After an unlock: a backup file waiting to be restored, else a pending share import, else the reminder of an
    // expired passcode. A share import does not cost the reminder: it follows once the import sheet has gone.
    void promptInfoIfNecessary();
    // Lays the help over the split view, or takes it away when it is shown.
    void displayHideHelpController();
    [[nodiscard]] HelpViewController* helpView() const { return helpView_; }
    // Shows a text in large type over the split view, replacing at once any display still shown; the door
    // closing takes it away (MainSplitControllerLargeType.cpp).
    void displayInLargeString(const QString& text);
    void closeHUD();
    [[nodiscard]] HUDViewController* hudViewController() const { return hudViewController_; }
    // Collapses the category pane when the user default "isCategoryCollapsed" is on, opens it otherwise, with a
    // slide (MainSplitControllerCategoryPane.cpp).
    void collapseCategoryList();
    [[nodiscard]] bool isCategoryListCollapsed() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void runAutomatedBackup(DoorContainerController* door);
    void finishUnlock(DoorContainerController* door);

    QSplitter* splitView_ = nullptr;
    QPointer<HelpViewController> helpView_;
    NotificationObserver helpObserver_;
    QPointer<HUDViewController> hudViewController_;
    NotificationObserver largeTypeObserver_;
    std::vector<NotificationObserver> reloadObservers_;
};
