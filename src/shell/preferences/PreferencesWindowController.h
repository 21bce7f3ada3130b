#pragma once

#include "shell/preferences/PreferencesViewController.h"

#include <QList>
#include <QWidget>

#include <functional>

class NotificationObserver;
class QActionGroup;
class QStackedWidget;
class QToolBar;

// The preferences window: a toolbar with one item per pane and the chosen pane below it. Panes come from a
// registry keyed by identifier, so that other parts of the application add theirs; the shell's own are the
// passcode pane and the advanced security pane. It is the window manager's independent window, and one
// instance at most is open: asking again brings it to the front on the pane asked for.
class PreferencesWindowController : public QWidget {
    Q_OBJECT
public:
    using PaneFactory = std::function<PreferencesViewController*()>;

    // Identifiers of the shell's panes.
    static inline const QString PasswordSettingId = QStringLiteral("PasswordSetting");
    static inline const QString AdvancedSecurityId = QStringLiteral("AdvancedSecurity");

    // Registers (or replaces) the pane of that identifier; panes appear ordered by `order` (the shell's: 0, 1).
    static void registerPane(const QString& identifier, int order, PaneFactory factory);
    static void unregisterPane(const QString& identifier);
    // The registered identifiers in toolbar order.
    [[nodiscard]] static QStringList registeredIdentifiers();

    // With the registered panes.
    explicit PreferencesWindowController(QWidget* parent = nullptr);
    // With the given panes, in this order (taken).
    explicit PreferencesWindowController(const QList<PreferencesViewController*>& panes, QWidget* parent = nullptr);
    ~PreferencesWindowController() override;

    [[nodiscard]] QList<PreferencesViewController*> viewControllers() const { return panes_; }
    [[nodiscard]] QStringList toolbarItemIdentifiers() const;
    [[nodiscard]] QToolBar* preferencesToolbar() const { return toolbar_; }
    [[nodiscard]] int currentToolbarItem() const { return current_; }
    [[nodiscard]] PreferencesViewController* currentPane() const { return panes_.value(current_); }
    // The pane on screen.
    [[nodiscard]] QWidget* shownView() const;
    // The identifier of the checked toolbar item.
    [[nodiscard]] QString selectedToolbarItemIdentifier() const;

    // Checks the pane's toolbar item and shows it; an index outside the panes shows the first.
    void selectToolbarItemAndUpdateViewAtIndex(int index);
    // Makes current the pane of that identifier (the first pane for an unknown one) without showing it.
    void selectToolbarItemAndUpdateViewForIdentifier(const QString& identifier);
    // Shows the current pane.
    void refreshPreferencesSelectedView();

    // Opens the window on the pane of that identifier, or brings the open one to the front on it. Unknown or
    // empty: the first pane. Answers the window on screen (none when another independent window is up).
    static PreferencesWindowController* showPreferences(const QString& paneId = QString());
    // Follows the "showPreferences" notification (its object names the pane) while the answer lives.
    [[nodiscard]] static NotificationObserver observeShowPreferences();

private:
    void build();
    void toolbarDidSelectItem(int index);

    QList<PreferencesViewController*> panes_;
    QToolBar* toolbar_ = nullptr;
    QActionGroup* actions_ = nullptr;
    QStackedWidget* content_ = nullptr;
    int current_ = 0;
};
