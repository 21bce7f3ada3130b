/*
 * Keeps a registry of pane factories and builds the preferences window from it. A window made
 * without explicit panes runs the factories in toolbar order, then gives every pane one checkable
 * toolbar item and one stacked page, so an index into panes_ is also the item's place in the
 * action group. Choosing by identifier only sets current_, and refreshPreferencesSelectedView must
 * follow to show that pane. showPreferences does both, on the open window or on a new one. A
 * window already open does not pick up later changes to the registry.
 */
#include "shell/preferences/PreferencesWindowController.h"

#include "shell/logic/WindowManager.h"
#include "shell/preferences/AdvancedSecurityPreferenceViewController.h"
#include "shell/preferences/PasswordPreferenceViewController.h"

#include "platform/NotificationCenter.h"
#include "store/resources/LocaleManager.h"

#include <QAction>
#include <QActionGroup>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <map>
#include <utility>

namespace {

struct Entry {
    int order = 0;
    PreferencesWindowController::PaneFactory factory;
};

// The shell's panes are there from the start; other parts of the application add theirs.
std::map<QString, Entry>& registry() {
    static std::map<QString, Entry> panes{
        {PreferencesWindowController::PasswordSettingId,
         {0, [] { return static_cast<PreferencesViewController*>(new PasswordPreferenceViewController()); }}},
        {PreferencesWindowController::AdvancedSecurityId,
         {1, [] { return static_cast<PreferencesViewController*>(new AdvancedSecurityPreferenceViewController()); }}},
    };
    return panes;
}

// The map iterates by identifier, and the stable sort keeps that sequence for equal orders. The
// shell's panes come out of the map as AdvancedSecurity (1), PasswordSetting (0) and are swapped
// by the sort; a pane "Sync" of order 1 would follow AdvancedSecurity.
QList<std::pair<QString, Entry>> orderedEntries() {
    QList<std::pair<QString, Entry>> entries;
    for (const auto& [id, entry] : registry())
        entries.append({id, entry});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
    return entries;
}

// Makes fresh widgets on each call. An entry whose factory is empty or answers null is left out,
// so the window can have fewer panes than registeredIdentifiers() lists.
QList<PreferencesViewController*> registeredPanes() {
    QList<PreferencesViewController*> panes;
    for (const auto& [id, entry] : orderedEntries()) {
        if (PreferencesViewController* pane = entry.factory ? entry.factory() : nullptr)
            panes.append(pane);
    }
    return panes;
}

} // namespace

// An empty identifier or an empty factory is ignored and leaves an existing entry as it was. The
// factory runs later, once for every window built from the registry, so it must make a new pane
// each time.
void PreferencesWindowController::registerPane(const QString& identifier, int order, PaneFactory factory) {
    if (identifier.isEmpty() || !factory)
        return;
    registry()[identifier] = Entry{order, std::move(factory)};
}

void PreferencesWindowController::unregisterPane(const QString& identifier) {
    registry().erase(identifier);
}

QStringList PreferencesWindowController::registeredIdentifiers() {
    QStringList ids;
    for (const auto& [id, entry] : orderedEntries())
        ids.append(id);
    return ids;
}

PreferencesWindowController::PreferencesWindowController(QWidget* parent)
    : PreferencesWindowController(registeredPanes(), parent) {}

// The panes have to be non-null, because build() calls each of them without a check. They become
// children of the stacked widget there and are destroyed with the window.
PreferencesWindowController::PreferencesWindowController(const QList<PreferencesViewController*>& panes,
                                                         QWidget* parent)
    : QWidget(parent, Qt::Window), panes_(panes) {
    build();
}

PreferencesWindowController::~PreferencesWindowController() = default;

void PreferencesWindowController::build() {
    setObjectName(QStringLiteral("PreferencesWindow"));
    setWindowTitle(LocaleManager::translate(QStringLiteral("Preferences")));
    toolbar_ = new QToolBar(this);
    toolbar_->setObjectName(QStringLiteral("preferencesToolbar"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar_->setIconSize(QSize(32, 32));
    actions_ = new QActionGroup(this);
    actions_->setExclusive(true);
    content_ = new QStackedWidget(this);
    content_->setObjectName(QStringLiteral("contentView"));
    // The same index serves the click handler, the stacked page and the action group.
    // toolbarDidSelectItem relies on this, so an item added to the group without a pane would
    // shift the checked item away from the shown page.
    for (int index = 0; index < panes_.size(); ++index) {
        PreferencesViewController* pane = panes_.at(index);
        QAction* item = toolbar_->addAction(pane->toolbarItemImage(), pane->toolbarItemLabel());
        item->setObjectName(pane->identifier());
        item->setData(index);
        item->setCheckable(true);
        actions_->addAction(item);
        connect(item, &QAction::triggered, this, [this, index] { selectToolbarItemAndUpdateViewAtIndex(index); });
        content_->addWidget(pane);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar_);
    layout->addWidget(content_, 1);
    setMinimumSize(600, 420);
    resize(640, 440);
    // Closing destroys the window and its panes, so instances must live on the heap and a pointer
    // from showPreferences must not be used after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    refreshPreferencesSelectedView();
}

QStringList PreferencesWindowController::toolbarItemIdentifiers() const {
    QStringList ids;
    for (const PreferencesViewController* pane : panes_)
        ids.append(pane->identifier());
    return ids;
}

QWidget* PreferencesWindowController::shownView() const {
    return content_->currentWidget();
}

// Works because build() gives each item its pane's identifier as object name. With no panes
// nothing is checked and the answer is empty.
QString PreferencesWindowController::selectedToolbarItemIdentifier() const {
    const QAction* checked = actions_->checkedAction();
    return checked ? checked->objectName() : QString();
}

// With two panes, index 1 shows the second, while -1 or 5 falls back to 0. toolbarDidSelectItem,
// in contrast, ignores an index out of range.
void PreferencesWindowController::selectToolbarItemAndUpdateViewAtIndex(int index) {
    toolbarDidSelectItem(index >= 0 && index < panes_.size() ? index : 0);
}

void PreferencesWindowController::selectToolbarItemAndUpdateViewForIdentifier(const QString& identifier) {
    // A pane that is not installed (or no name at all) opens the first one rather than nothing.
    current_ = qMax(0, int(toolbarItemIdentifiers().indexOf(identifier)));
}

void PreferencesWindowController::refreshPreferencesSelectedView() {
    toolbarDidSelectItem(current_);
}

// Every change of the shown pane ends here, which keeps current_, the page and the checked item in
// step. Without panes even index 0 is out of range and nothing happens.
void PreferencesWindowController::toolbarDidSelectItem(int index) {
    if (index < 0 || index >= panes_.size())
        return;
    current_ = index;
    content_->setCurrentWidget(panes_.at(index));
    // The group is exclusive, so checking this item unchecks the previous one. setChecked does not
    // emit triggered, so the click handler is not entered again.
    if (QAction* item = actions_->actions().value(index))
        item->setChecked(true);
}

PreferencesWindowController* PreferencesWindowController::showPreferences(const QString& paneId) {
    WindowManager& manager = WindowManager::sharedInstance();
    // The cast fails both when no independent window is up and when it is of another kind; the
    // next test tells the two apart.
    if (auto* open = qobject_cast<PreferencesWindowController*>(manager.independentWindow())) {
        open->selectToolbarItemAndUpdateViewForIdentifier(paneId);
        open->refreshPreferencesSelectedView();
        manager.presenter().raiseWindow(open);
        return open;
    }
    if (manager.independentWindow()) {
        // Another window holds the place; the manager brings it to the front.
        manager.displayIndependentWindow(manager.independentWindow());
        return nullptr;
    }
    // The constructor has already shown the first pane, so the requested one is selected before
    // the manager displays the window.
    auto* window = new PreferencesWindowController();
    window->selectToolbarItemAndUpdateViewForIdentifier(paneId);
    window->refreshPreferencesSelectedView();
    manager.displayIndependentWindow(window);
    return window;
}

NotificationObserver PreferencesWindowController::observeShowPreferences() {
    return NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("showPreferences"),
        [](const Notification& notification) { (void)showPreferences(notification.object.toString()); });
}
