#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

class ItemInterationController;
class QAction;
class QMenu;

// What the item menus ask of the item list.
class ContextualItemMenuManagerDataSourceDelegate {
public:
    virtual ~ContextualItemMenuManagerDataSourceDelegate() = default;
    // The items the commands would act on.
    [[nodiscard]] virtual QList<std::shared_ptr<ItemInterationController>> itemICSelectedForContextualMenu() = 0;
    // Told each time an entry of the menus is validated.
    virtual void willContextualMenuAppear() {}
    // Whether a paste would bring something: items we can resolve or local files. The default reads the
    // clipboard for our item type or local file locations.
    [[nodiscard]] virtual bool canPasteFromPasteboard();
};

// The right-click menu of the item list and the entries of the toolbar's action button, built from keys. An entry
// acts on nothing itself: it posts the command's notification, which the item list carries out. Copy, Share and
// Delete are enabled only with a selection, Paste only when the clipboard holds something to paste; the state is
// worked out each time a menu opens.
class ContextualItemMenuManager : public QObject {
    Q_OBJECT
public:
    static inline const QString keyCopy = QStringLiteral("keyCopy");
    static inline const QString keyPaste = QStringLiteral("keyPaste");
    static inline const QString keyShare = QStringLiteral("keyShare");
    static inline const QString keyDelete = QStringLiteral("keyDelete");
    static inline const QString keySelectAll = QStringLiteral("keySelectAll");
    static inline const QString keySeparator = QStringLiteral("keySeparator");

    static ContextualItemMenuManager& sharedInstance();
    // Tests: a fresh instance (nullptr makes the next call build one).
    static void setSharedInstance(std::unique_ptr<ContextualItemMenuManager> manager);

    ContextualItemMenuManager();

    // Not owned; the item list sets itself when it builds its views.
    void setDelegate(ContextualItemMenuManagerDataSourceDelegate* delegate) { delegate_ = delegate; }
    [[nodiscard]] ContextualItemMenuManagerDataSourceDelegate* delegate() const { return delegate_; }

    [[nodiscard]] static QStringList rightClickKeys();
    [[nodiscard]] static QStringList toolBarKeys();

    // A new translated menu of the right-click keys, owned by `parent`.
    [[nodiscard]] QMenu* menuItemAvailableFromRightClick(QWidget* parent);
    // Untranslated actions for the toolbar's menu button; the main window translates them once it owns them.
    [[nodiscard]] QList<QAction*> menuItemsAvailableForMainToolBarActionButton(QObject* parent);
    [[nodiscard]] QMenu* menuWithKeys(const QStringList& keys, const QString& title, QWidget* parent);
    [[nodiscard]] QList<QAction*> menuItemForKeys(const QStringList& keys, QObject* parent);
    // A separator for "keySeparator"; otherwise an entry titled by its key and named after its command ("" for a
    // key outside the table), which posts that command when triggered.
    [[nodiscard]] QAction* itemForKey(const QString& key, QObject* parent);
    // The command of a key ("copySelectedItems", ...); "" for a key outside the table.
    [[nodiscard]] static QString actionForKey(const QString& key);
    // The clipboard holds our items or local file locations.
    [[nodiscard]] static bool pasteboardHoldsItemsOrFiles();

    // Whether the entry of that command may be chosen now (what the menus show).
    [[nodiscard]] bool respondsToAction(const QString& action);
    // Enables every entry of the menu by respondsToAction; the menus do it themselves when they open.
    void validateMenu(QMenu* menu);
    void validateActions(const QList<QAction*>& actions);

    // The commands: each posts its notification without an object.
    void copySelectedItems();
    void pasteSelectedItems();
    void shareSelectedItems();
    void deleteSelectedItems();
    void selectAllItems();

private:
    void trigger(const QString& action);
    [[nodiscard]] bool hasSelection();

    ContextualItemMenuManagerDataSourceDelegate* delegate_ = nullptr;
};
