/*
 * Turns lists of keys into menu actions and decides when each may be used. A key maps to a command
 * string that serves as the action's object name, as the argument for validation and as the name
 * of the posted notification. Opening a menu validates its entries against the delegate and the
 * clipboard, and choosing one validates again before posting.
 */
#include "shell/menus/ContextualItemMenuManager.h"

#include "model/items/ItemInterationController.h"
#include "model/items/ItemPasteboard.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "shell/menus/MenuIconFont.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

namespace {
// A function-local static is created on first use, so the holder is ready however early the
// instance is requested.
std::unique_ptr<ContextualItemMenuManager>& storage() {
    static std::unique_ptr<ContextualItemMenuManager> manager;
    return manager;
}
} // namespace

bool ContextualItemMenuManagerDataSourceDelegate::canPasteFromPasteboard() {
    return ContextualItemMenuManager::pasteboardHoldsItemsOrFiles();
}

// Our own items are looked for first, then the locations one by one; a single local file is
// enough, while a clipboard with only web addresses gives false.
bool ContextualItemMenuManager::pasteboardHoldsItemsOrFiles() {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime)
        return false;
    if (!ItemInterationController::itemsInPasteboard(mime).isEmpty())
        return true;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile())
            return true;
    }
    return false;
}

ContextualItemMenuManager& ContextualItemMenuManager::sharedInstance() {
    if (!storage())
        storage() = std::make_unique<ContextualItemMenuManager>();
    return *storage();
}

// The previous instance is destroyed here. Actions and menus it built survive with their parents,
// but their connections to it end, so their entries no longer post anything.
void ContextualItemMenuManager::setSharedInstance(std::unique_ptr<ContextualItemMenuManager> manager) {
    storage() = std::move(manager);
}

ContextualItemMenuManager::ContextualItemMenuManager() {
    setObjectName(QStringLiteral("contextualItemMenuManager"));
}

QStringList ContextualItemMenuManager::rightClickKeys() {
    return {keyCopy, keyPaste, keyShare, keySeparator, keyDelete};
}

// Unlike the right-click menu this has no Share entry and adds Select All. The separator key
// appears twice and yields two separate actions.
QStringList ContextualItemMenuManager::toolBarKeys() {
    return {keyCopy, keyPaste, keySeparator, keyDelete, keySeparator, keySelectAll};
}

// These strings must match the names the notification's observers listen for and those tested in
// respondsToAction.
QString ContextualItemMenuManager::actionForKey(const QString& key) {
    if (key == keyCopy)
        return QStringLiteral("copySelectedItems");
    if (key == keyPaste)
        return QStringLiteral("pasteSelectedItems");
    if (key == keyShare)
        return QStringLiteral("shareSelectedItems");
    if (key == keyDelete)
        return QStringLiteral("deleteSelectedItems");
    if (key == keySelectAll)
        return QStringLiteral("selectAllItems");
    return {};
}

// The parent owns the action. A key without a command still gives a visible entry, but it has no
// object name and no connection, so validateActions leaves its state alone.
QAction* ContextualItemMenuManager::itemForKey(const QString& key, QObject* parent) {
    if (key == keySeparator) {
        // Without a title: some styles draw a separator's text beside its line.
        auto* separator = new QAction(parent);
        separator->setSeparator(true);
        return separator;
    }
    auto* action = new QAction(key, parent);
    const QString command = actionForKey(key);
    action->setObjectName(command);
    if (!command.isEmpty()) {
        QPointer<ContextualItemMenuManager> self(this);
        connect(action, &QAction::triggered, this, [self, command] {
            if (self)
                self->trigger(command);
        });
    }
    return action;
}

QList<QAction*> ContextualItemMenuManager::menuItemForKeys(const QStringList& keys, QObject* parent) {
    QList<QAction*> actions;
    for (const QString& key : keys)
        actions.append(itemForKey(key, parent));
    return actions;
}

QMenu* ContextualItemMenuManager::menuWithKeys(const QStringList& keys, const QString& title, QWidget* parent) {
    auto* menu = new QMenu(title, parent);
    // The menu is made first so that it can own its actions, and translation follows because it
    // works on the entries already in the menu.
    menu->addActions(menuItemForKeys(keys, menu));
    MenuIconFont::translate(menu);
    QPointer<QMenu> guarded(menu);
    connect(menu, &QMenu::aboutToShow, this, [this, guarded] {
        if (guarded)
            validateMenu(guarded);
    });
    return menu;
}

QMenu* ContextualItemMenuManager::menuItemAvailableFromRightClick(QWidget* parent) {
    QMenu* menu = menuWithKeys(rightClickKeys(), QString(), parent);
    menu->setObjectName(QStringLiteral("itemContextMenu"));
    return menu;
}

// No menu is involved here, so nothing validates these actions by itself: the caller connects its
// menu's aboutToShow to validateMenu.
QList<QAction*> ContextualItemMenuManager::menuItemsAvailableForMainToolBarActionButton(QObject* parent) {
    return menuItemForKeys(toolBarKeys(), parent);
}

// Without a delegate there is no selection, so Copy, Share and Delete are disabled.
bool ContextualItemMenuManager::hasSelection() {
    return delegate_ && !delegate_->itemICSelectedForContextualMenu().isEmpty();
}

// The delegate is told before its selection is read, and once per call, not once per menu: opening
// the toolbar's menu validates four entries and tells it four times. Commands not named below,
// Select All among them, are always allowed.
bool ContextualItemMenuManager::respondsToAction(const QString& action) {
    if (delegate_)
        delegate_->willContextualMenuAppear();
    if (action == u"copySelectedItems" || action == u"deleteSelectedItems" || action == u"shareSelectedItems")
        return hasSelection();
    if (action == u"pasteSelectedItems") {
        // Paste does not depend on a selection; without a delegate the clipboard alone decides.
        return delegate_ ? delegate_->canPasteFromPasteboard() : pasteboardHoldsItemsOrFiles();
    }
    return true;
}

void ContextualItemMenuManager::validateActions(const QList<QAction*>& actions) {
    for (QAction* action : actions) {
        // Separators and entries without a command have nothing to ask about.
        if (!action->isSeparator() && !action->objectName().isEmpty())
            action->setEnabled(respondsToAction(action->objectName()));
    }
}

void ContextualItemMenuManager::validateMenu(QMenu* menu) {
    if (menu)
        validateActions(menu->actions());
}

// The menu's enabled state may be out of date by now, so the selection or clipboard is read
// afresh. The name is posted without an object; the receiver finds the items itself.
void ContextualItemMenuManager::trigger(const QString& action) {
    // An entry chosen while it should not be (a shortcut, a stale menu) does nothing.
    if (!respondsToAction(action))
        return;
    NotificationCenter::defaultCenter().post(action);
}

// This and the commands below go through trigger, so a direct call obeys the same conditions as a
// menu entry.
void ContextualItemMenuManager::copySelectedItems() {
    trigger(QStringLiteral("copySelectedItems"));
}
void ContextualItemMenuManager::pasteSelectedItems() {
    trigger(QStringLiteral("pasteSelectedItems"));
}
void ContextualItemMenuManager::shareSelectedItems() {
    trigger(QStringLiteral("shareSelectedItems"));
}
void ContextualItemMenuManager::deleteSelectedItems() {
    trigger(QStringLiteral("deleteSelectedItems"));
}
void ContextualItemMenuManager::selectAllItems() {
    trigger(QStringLiteral("selectAllItems"));
}
