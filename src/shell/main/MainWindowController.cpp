/*
 * Builds the main window around the door and holds one action per menu command in a map that the
 * menus and the validation share. Lock requests leave as a notification, and the toolbar's fades
 * arrive as notifications that the split controller posts while the door opens or closes.
 * validateMenus is the meeting point: an opening menu, a changed selection and a change of the
 * door all lead to it, and it enables the actions from one snapshot of the state. The
 * constructor's order matters, because that validation needs the door and the filled map.
 */
#include "shell/main/MainWindowController.h"

#include "shell/door/DoorContainerController.h"
#include "shell/logic/DoorState.h"
#include "shell/logic/ShellMenuValidation.h"
#include "shell/logic/WindowManager.h"
#include "shell/main/MainSplitController.h"
#include "shell/main/ToolbarSearchField.h"
#include "shell/workflows/ChangePasswordWorkFlow.h"

#include "model/items/ItemInterationController.h"
#include "platform/Motion.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"
#include "store/errors/EncryptionError.h"
#include "store/passcodes/PasswordClass.h"
#include "store/passcodes/PasswordClassMain.h"
#include "store/resources/LocaleManager.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QTextEdit>
#include <QToolBar>

namespace {
constexpr int kToolbarFadeMs = 1000;
}

MainWindowController::MainWindowController(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("MainWindowController"));
    setWindowTitle(QStringLiteral("quiVern"));
    setMinimumSize(1000, 560);
    resize(1100, 700);

    split_ = new MainSplitController;
    // The split controller is passed twice because it is both a QWidget and a
    // DoorContainedViewController.
    door_ = new DoorContainerController(split_, split_, this);
    setCentralWidget(door_);

    lockAction_ = new QAction(LocaleManager::translate(QStringLiteral("Lock")), this);
    lockAction_->setObjectName(QStringLiteral("lockSafe"));
    lockAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(lockAction_, &QAction::triggered, this, &MainWindowController::lockSafe);
    changePasscodeAction_ = new QAction(LocaleManager::translate(QStringLiteral("Change Passcode…")), this);
    changePasscodeAction_->setObjectName(QStringLiteral("changePassword"));
    connect(changePasscodeAction_, &QAction::triggered, this, &MainWindowController::changePasscode);

    // These two enter the map before the menus are built, so addMenu finds and reuses them. The
    // titles and empty shortcuts in their File entries are therefore ignored, and Lock keeps
    // Ctrl+L.
    commands_[MenuCommand::lockDoor] = lockAction_;
    commands_[MenuCommand::changePassword] = changePasscodeAction_;

    // The main menu. Each command's action is named after it; the application delegate connects them.
    struct Entry {
        MenuCommand command;
        const char* name;
        const char* title;
        QKeySequence shortcut;
    };
    const auto addMenu = [this](const char* title, std::initializer_list<Entry> entries) {
        QMenu* menu = menuBar()->addMenu(LocaleManager::translate(QString::fromUtf8(title)));
        for (const Entry& entry : entries) {
            // A null name marks a separator. It is tested before the map is touched, so the
            // lockDoor command that the separator entry carries has no effect.
            if (entry.name == nullptr) {
                menu->addSeparator();
                continue;
            }
            // The reference points into the map: an unknown command gets a null slot here, and the
            // new action assigned below is stored in it directly.
            QAction*& action = commands_[entry.command];
            if (!action) {
                action = new QAction(LocaleManager::translate(QString::fromUtf8(entry.title)), this);
                action->setObjectName(QString::fromLatin1(entry.name));
                action->setShortcut(entry.shortcut);
            }
            menu->addAction(action);
        }
        // Validating just before a menu appears catches changes that send no signal here, such as
        // a moved keyboard focus or batch work that has started.
        connect(menu, &QMenu::aboutToShow, this, &MainWindowController::validateMenus);
    };
    const Entry separator{MenuCommand::lockDoor, nullptr, nullptr, {}};
    addMenu("File", {{MenuCommand::createNewCreation, "createNewCreation", "New Item…", QKeySequence::New},
                     {MenuCommand::createNewCategory, "createNewCategory", "New Category…",
                      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)},
                     separator,
                     {MenuCommand::importBackup, "importBackup", "Restore a Backup…", {}},
                     {MenuCommand::exportBackup, "exportBackup", "Create a Backup…", {}},
                     {MenuCommand::importKeyChains, "importKeyChains", "Import Passwords from the Keyring…", {}},
                     {MenuCommand::importCSV, "importCSV", "Import CSV…", {}},
                     {MenuCommand::exportCSVAll, "exportCSVAll", "Export All Items as CSV…", {}},
                     {MenuCommand::exportCSVSelected, "exportCSVSelected", "Export Selected Items as CSV…", {}},
                     separator,
                     {MenuCommand::shareSelected, "shareSelected", "Share Selected Items…", {}},
                     {MenuCommand::importItems, "importItems", "Import Shared Items…", {}},
                     separator,
                     {MenuCommand::lockDoor, "lockSafe", "Lock", {}},
                     {MenuCommand::changePassword, "changePassword", "Change Passcode…", {}},
                     {MenuCommand::resetPassword, "resetPassword", "Reset Passcode…", {}},
                     separator,
                     {MenuCommand::resetquiVernDataContainer, "resetquiVernDataContainer", "Erase All Content…", {}},
                     separator,
                     {MenuCommand::openPreferences, "openPreferences", "Preferences…", QKeySequence::Preferences},
                     separator,
                     {MenuCommand::quit, "quit", "Quit", QKeySequence(Qt::CTRL | Qt::Key_Q)}});
    // The keys of Copy, Paste, Delete and Select All belong to the focused view (a text field, the outline, the
    // item list): the menu only shows them, so that no window-wide shortcut competes with those views.
    addMenu("Edit", {{MenuCommand::copy, "copy", "Copy", {}},
                     {MenuCommand::paste, "paste", "Paste", {}},
                     {MenuCommand::deleteSelection, "deleteSelection", "Delete", {}},
                     {MenuCommand::selectAll, "selectAll", "Select All", {}},
                     separator,
                     {MenuCommand::search, "search", "Find", QKeySequence::Find}});
    // Qt menus show text after a tab in the shortcut column without registering a key, so "Copy"
    // becomes for example "Copy", tab, "Ctrl+C". This must follow the Edit menu's creation: before
    // it, the map would yield null actions.
    for (const auto& [command, keys] : {std::pair{MenuCommand::copy, QKeySequence(QKeySequence::Copy)},
                                        std::pair{MenuCommand::paste, QKeySequence(QKeySequence::Paste)},
                                        std::pair{MenuCommand::deleteSelection, QKeySequence(QKeySequence::Delete)},
                                        std::pair{MenuCommand::selectAll, QKeySequence(QKeySequence::SelectAll)}}) {
        QAction* action = commands_[command];
        action->setText(action->text() + QLatin1Char('\t') + keys.toString(QKeySequence::NativeText));
    }
    addMenu("View", {{MenuCommand::togglePreviewPanel, "togglePreviewPanel", "Open Quick Look panel", {}},
                     {MenuCommand::showHideHelpView, "showHideHelpView", "Show or Hide Help", {}}});
    addMenu("Help", {{MenuCommand::openOnlineUserGuide, "openOnlineUserGuide", "Online User Guide", {}},
                     {MenuCommand::contactUs, "contactUs", "Contact Us", {}},
                     {MenuCommand::connectWithUs, "connectWithUs", "Connect with Us…", {}},
                     {MenuCommand::rateInMacAppStore, "rateInMacAppStore", "Rate quiVern", {}}});
    // The notification's object is read as a bool that says whether anything is selected; an empty
    // object counts as no selection.
    selectionObserver_ = NotificationCenter::defaultCenter().addObserver(
        Notifications::itemSelectionHasChanged,
        [this](const Notification& notification) { setHasItemsSelected(notification.object.toBool()); }, {}, this);

    buildToolbar();
    // The window starts with the toolbar disabled and on its way out; it comes back with the first
    // unlock.
    setToolbarShown(false);

    showToolbar_ = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("displayBarButtonWithAnimation"), [this](const Notification&) { setToolbarShown(true); }, {},
        this);
    hideToolbar_ = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("hideBarButtonWithAnimation"), [this](const Notification&) { setToolbarShown(false); }, {},
        this);
    needAuthentication_ = NotificationCenter::defaultCenter().addObserver(
        Notifications::contextNeedAuthenticationForItemIC,
        [this](const Notification& notification) { authenticateContextKey(notification.object); }, {}, this);
    connect(&door_->doorState(), &DoorState::didOpen, this, &MainWindowController::validateMenus);
    connect(&door_->doorState(), &DoorState::didClose, this, &MainWindowController::validateMenus);

    WindowManager::sharedInstance().setMainWindow(this, door_);
    // Installed on the whole application because Qt sends mouse moves to the widget under the
    // pointer, so the window's own handlers would miss those over its children.
    qApp->installEventFilter(this);
    // The frame is restored after the minimum size is set, since the restored size is raised to
    // that minimum.
    restoreFrame();
    validateMenus();
}

MainWindowController::~MainWindowController() {
    WindowManager& manager = WindowManager::sharedInstance();
    // The registration is cleared only while it still names this window; if another has registered
    // since, it stays in place.
    if (manager.mainWindow() == this)
        manager.setMainWindow(nullptr, nullptr);
}

void MainWindowController::setToolbarShown(bool shown) {
    // The toolbar fades in and out with the door; while it fades out nothing on it can act any more.
    toolbar_->setEnabled(shown);
    const int duration = Motion::durationMs(kToolbarFadeMs);
    if (shown) {
        for (QAction* action : toolbar_->actions())
            action->setVisible(true);
        translateToolbar();
        showViewMode();
        toolbar_->setVisible(true);
    }
    // Without a duration there is no animation to finish, so the final state is set at once and an
    // effect left by an interrupted fade is removed.
    if (duration <= 0) {
        toolbar_->setGraphicsEffect(nullptr);
        toolbar_->setVisible(shown);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(toolbar_);
    effect->setOpacity(shown ? 0.0 : 1.0);
    // Setting a new effect deletes the previous one, and with it the fade it owns. A fade
    // overtaken by the opposite one therefore never reaches its finished handler: closing the door
    // during a fade-in cannot leave the toolbar shown.
    toolbar_->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setDuration(duration);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    // No start value is given, so the fade begins at the opacity just set: 0.0 to 1.0 when
    // showing, 1.0 to 0.0 when hiding.
    fade->setEndValue(shown ? 1.0 : 0.0);
    // A hiding toolbar stays visible, though disabled, until this runs. Removing the effect lets
    // it paint normally again.
    connect(fade, &QPropertyAnimation::finished, toolbar_, [this, shown] {
        toolbar_->setGraphicsEffect(nullptr);
        toolbar_->setVisible(shown);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void MainWindowController::validateMenus() {
    const WindowManager& manager = WindowManager::sharedInstance();
    QWidget* focus = QApplication::focusWidget();
    // Text fields of these three kinds count as focused text; a null focus fails all the casts and
    // gives false.
    const bool textFocused =
        qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus);
    // The values are matched to the fields of ShellMenuState by position. Several neighbours are
    // plain bools, so a swapped pair would compile and enable the wrong commands.
    const ShellMenuState state{door_->isDoorOpen(),    PasswordClassMain::isPasswordAlreadySetup(),
                               manager.isAppInBatch(), manager.isWorkflowInProgress(),
                               hasItemsSelected_,      textFocused,
                               categoryTakesItems()};
    // A disabled QAction ignores its shortcut too, so this also decides which keys work. Each
    // action in the map is used without a null test.
    for (const auto& [command, action] : commands_)
        action->setEnabled(ShellMenuValidation::isEnabled(command, state));
    // The Quick Look item says what it will do.
    bool previewShown = false;
    // The preview is recognised by its class name among the top-level widgets, and one that exists
    // but is hidden counts as closed.
    for (QWidget* top : QApplication::topLevelWidgets())
        previewShown = previewShown || (top->inherits("ItemPreviewDialog") && top->isVisible());
    commands_[MenuCommand::togglePreviewPanel]->setText(LocaleManager::translate(
        previewShown ? QStringLiteral("Close Quick Look panel") : QStringLiteral("Open Quick Look panel")));
    validateToolbar();
}

QAction* MainWindowController::commandAction(MenuCommand command) const {
    // Uses find, because the index operator would insert a null action for an unknown command and
    // the next validateMenus would dereference it. Callers get null for a command that has no
    // action.
    const auto found = commands_.find(command);
    return found == commands_.end() ? nullptr : found->second;
}

void MainWindowController::setHasItemsSelected(bool selected) {
    // The selection is remembered because later validations, for instance when a menu opens, have
    // no notification to read it from.
    hasItemsSelected_ = selected;
    validateMenus();
}

void MainWindowController::lockDoorButtonPressed() {
    // Relies on the state left by the last validation; a disabled Lock action makes the button do
    // nothing, not even load the login.
    if (!lockAction_->isEnabled())
        return;
    door_->loadLoginController();
    lockSafe();
}

bool MainWindowController::eventFilter(QObject* watched, QEvent* event) {
    // Moves in other windows, dialogs included, are left out. The widget test comes before the
    // cast, which would be invalid for other objects. With no button pressed, Qt delivers moves
    // only to widgets that track the mouse.
    if (event->type() == QEvent::MouseMove && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        // Going through global coordinates gives listeners one origin whichever child was hit:
        // with the window's content at (100, 50), a pointer at (300, 200) is posted as (200, 150).
        const QPointF point = mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition());
        NotificationCenter::defaultCenter().post(QStringLiteral("mouseMovedPoint"), point);
    }
    // The move is observed and not consumed, so the widget under the pointer still receives it.
    return QMainWindow::eventFilter(watched, event);
}

void MainWindowController::lockSafe() {
    // The application's own lock handler decides.
    NotificationCenter::defaultCenter().post(Notifications::lockTheApplication);
}

void MainWindowController::closeEvent(QCloseEvent* event) {
    WindowManager& manager = WindowManager::sharedInstance();
    if (!manager.isAppInBatch() || quitConfirmed_) {
        QMainWindow::closeEvent(event);
        return;
    }
    // Work that moves files may be half done: waiting is what Return, Escape and a lock choose.
    event->ignore();
    manager.displayInformation(
        QStringLiteral("quiVern is still working"),
        QStringLiteral("Quitting now may leave the current operation unfinished. Wait until it ends?"),
        AlertButton{QStringLiteral("Quit Anyway"),
                    [this] {
                        // Set before close(), which enters closeEvent again: without the flag,
                        // work still running would bring up the same question instead of closing.
                        quitConfirmed_ = true;
                        close();
                    }},
        AlertButton{QStringLiteral("Wait"), {}}, WindowManager::Warning, this, true);
}

void MainWindowController::changePasscode() {
    // The action's state may date from an earlier moment, so it is computed afresh before it
    // decides whether the workflow may start.
    validateMenus();
    if (!changePasscodeAction_->isEnabled())
        return;
    WindowManager& manager = WindowManager::sharedInstance();
    (void)manager.startWorkFlow(ChangePasswordWorkFlow::changePassword(PasswordClass::mainPassword(), [](bool) {
                                    // The outcome is not looked at: the workflow is dismissed
                                    // whether or not the passcode was changed.
                                    WindowManager::sharedInstance().dismissWorkflow();
                                }).release());
}

void MainWindowController::openDoorWithPassword(const QString& passcode) {
    door_->loadLoginController();
    door_->setRotatingViewVisible(true);
    // The given passcode takes the same path as a typed one, with the check, a due question
    // renewal and a due backup, so this call can return before the door opens, or without it
    // opening.
    split_->openDoorWithPassword(passcode, PasswordClass::mainPassword()->passwordType(), door_);
}

void MainWindowController::saveFrame() {
    // Position and size are stored as a matching pair for restoreFrame: x() and y() include the
    // window's frame, as move() expects, while width() and height() exclude it, as resize()
    // expects.
    UserDefaults& defaults = UserDefaults::sharedInstance();
    (void)defaults.setValue(QStringLiteral("WindowWidth"), double(width()));
    (void)defaults.setValue(QStringLiteral("WindowHeight"), double(height()));
    (void)defaults.setValue(QStringLiteral("WindowX"), double(x()));
    (void)defaults.setValue(QStringLiteral("WindowY"), double(y()));
}

void MainWindowController::restoreFrame() {
    const UserDefaults& defaults = UserDefaults::sharedInstance();
    const double width = defaults.doubleForKey(QStringLiteral("WindowWidth"));
    const double height = defaults.doubleForKey(QStringLiteral("WindowHeight"));
    // A width or height that is not positive counts as no saved frame; the constructor's size and
    // the default position then stay.
    if (width <= 0 || height <= 0)
        return;
    // A saved size below the minimum is raised side by side: 900 by 700 becomes 1000 by 700.
    resize(qMax(int(width), minimumWidth()), qMax(int(height), minimumHeight()));
    move(int(defaults.doubleForKey(QStringLiteral("WindowX"))), int(defaults.doubleForKey(QStringLiteral("WindowY"))));
}

void MainWindowController::authenticateContextKey(const QVariant& item) {
    WindowManager& manager = WindowManager::sharedInstance();
    // A request that arrives during another workflow is dropped, not queued; the item has to ask
    // again.
    if (manager.isWorkflowInProgress())
        return;
    // If the variant holds another type, value() yields an empty pointer, and that is what the
    // factory receives.
    std::unique_ptr<ChangePasswordWorkFlow> flow = ChangePasswordWorkFlow::authenticateContextForItem(
        item.value<std::shared_ptr<ItemInterationController>>(),
        [](bool) { WindowManager::sharedInstance().dismissWorkflow(); });
    // No flow means there is nothing to ask the user for, so the missing data key is reported and
    // no workflow starts.
    if (!flow) {
        manager.displayCriticalWithMessage(
            EncryptionError::errorDataKeyMissingInDefaultContext().localizedDescription());
        return;
    }
    (void)manager.startWorkFlow(flow.release());
}
