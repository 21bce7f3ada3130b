#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <limits>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QToolButton;

// A bar of small buttons in groups, 25 points high. Each group has an optional label, an optional separator before
// it, a selection mode (radio: exactly one item selected; multiple: any number) and its items. When the bar is too
// narrow for every group's row of buttons, whole groups collapse, from the last one, into pop-up buttons listing
// the group's items; when it widens they expand again in the opposite order. Collapsing and expanding keep each
// group's selection. An optional accessory view stays at the right end.
class RQScopeBar : public QWidget {
    Q_OBJECT
public:
    // The bar's data source. The bar asks it again at every reloadData().
    class Delegate {
    public:
        virtual ~Delegate() = default;
        [[nodiscard]] virtual int numberOfGroupsInScopeBar(RQScopeBar* bar) = 0;
        [[nodiscard]] virtual QStringList itemIdentifiersForGroup(RQScopeBar* bar, int group) = 0;
        // Null or empty: the group has no label.
        [[nodiscard]] virtual QString labelForGroup(RQScopeBar* bar, int group) = 0;
        // 1 multiple selection; anything else radio.
        [[nodiscard]] virtual int selectionModeForGroup(RQScopeBar* bar, int group) = 0;
        [[nodiscard]] virtual QString titleOfItem(RQScopeBar* bar, const QString& identifier, int group) = 0;
        [[nodiscard]] virtual QString tooltipOfItem(RQScopeBar* bar, const QString& identifier, int group) = 0;
        // Nothing: every group but the first has a separator.
        [[nodiscard]] virtual std::optional<bool> showSeparatorBeforeGroup(RQScopeBar*, int) { return std::nullopt; }
        // A null image: the item shows its title.
        [[nodiscard]] virtual QImage imageForItem(RQScopeBar*, const QString&, int) { return {}; }
        // The delegate keeps ownership of its accessory view: the bar gives it back (unparented) at every reload
        // and when it is destroyed.
        [[nodiscard]] virtual QWidget* accessoryViewForScopeBar(RQScopeBar*) { return nullptr; }
        // False: the item is a plain label that a click does nothing to (it can still be chosen from a pop-up).
        [[nodiscard]] virtual bool hasActionForItem(RQScopeBar*, const QString&, int) { return true; }
        // Told whenever an item's selection is set, also when it did not change.
        virtual void selectedStateChanged(RQScopeBar*, bool, const QString&, int) {}
    };

    enum SelectionMode { RadioSelection = 0, MultipleSelection = 1 };

    static constexpr qint64 kNotFound = std::numeric_limits<qint64>::max();
    // The last width after a reload: no layout has run yet.
    static constexpr float kUnsetWidth = 9223372036854775808.0f; // 2 to the power 63
    static constexpr int kBarHeight = 25;
    static constexpr int kMargin = 8;
    static constexpr int kSpacing = 6;
    static constexpr int kSeparatorWidth = 7;
    static constexpr int kPopupExtraWidth = 25;
    static constexpr int kPopupMinimumWidth = 60;

    explicit RQScopeBar(QWidget* parent = nullptr);
    ~RQScopeBar() override;

    // A different delegate is stored and the bar reloads.
    void setDelegate(Delegate* delegate);
    [[nodiscard]] Delegate* delegate() const { return delegate_; }
    // Rebuilds every group from the delegate, all as buttons, then collapses what the width requires. The first
    // item of each radio group is selected (and the delegate told); multiple groups start with nothing selected.
    void reloadData();
    // Selects or deselects an item as a click would, telling the delegate. Unknown groups and null identifiers are
    // ignored; deselecting the selected item of a radio group leaves it selected.
    void setSelected(bool selected, const QString& identifier, int group);
    // Per group, the chosen identifiers, oldest choice first.
    [[nodiscard]] QList<QStringList> selectedItems() const;
    [[nodiscard]] bool smartResizeEnabled() const { return smartResizeEnabled_; }
    // When off the groups never collapse or expand. A change reloads.
    void setSmartResizeEnabled(bool enabled);
    // Sets the height to 25, keeping the top edge.
    void sizeToFit();
    // Fits the groups into the current width, collapsing or expanding groups; runs after every reload, whenever
    // the width changes and when the bar shows. A hidden bar waits: its width means nothing before it is laid out.
    void adjustSubviews();

    // The buttons that stand for items now (those of collapsed groups are menu items instead).
    [[nodiscard]] QList<QToolButton*> buttons() const;
    [[nodiscard]] int numberOfGroups() const { return static_cast<int>(groups_.size()); }
    // The first group shown as a pop-up (every later one is one too); kNotFound when none is.
    [[nodiscard]] qint64 firstCollapsedGroup() const { return firstCollapsedGroup_; }
    [[nodiscard]] bool isGroupCollapsed(int group) const;
    // The group's pop-up while it is collapsed, else nullptr.
    [[nodiscard]] QToolButton* popupButtonOfGroup(int group) const;
    // The button or menu item that stands for the identifier in the group, or nullptr.
    [[nodiscard]] QObject* controlForItem(const QString& identifier, int group) const;
    [[nodiscard]] double totalButtonsWidthOfGroup(int group) const;
    [[nodiscard]] double widestButtonWidthOfGroup(int group) const;
    [[nodiscard]] double totalGroupsWidthForPopups() const { return totalGroupsWidthForPopups_; }
    // The x of the separator before each group, nothing for a group without one.
    [[nodiscard]] QList<std::optional<int>> separatorPositions() const { return separatorPositions_; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    // The size a control takes when sized to fit its content.
    [[nodiscard]] virtual QSize fittingSize(const QWidget* control) const;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Group {
        QStringList identifiers;
        // The group's controls: QToolButtons when laid out flat, QActions when folded into a pop-up.
        QList<QObject*> buttons;
        int selectionMode = RadioSelection;
        bool menuMode = false;
        bool hasLabel = false;
        bool hasSeparator = false;
        QLabel* labelField = nullptr;
        double totalButtonsWidth = 0;
        double widestButtonWidth = 0;
        QToolButton* popupButton = nullptr;
    };

    // Controls go away after the current event: a click on one of them may be what made the bar change.
    static void discardControl(QWidget* control);
    void clearContent();
    void releaseAccessoryView();
    [[nodiscard]] QToolButton* buttonForItem(const QString& identifier, int group, const QString& title,
                                             const QImage& image, bool hasAction);
    [[nodiscard]] QAction* menuItemForItem(const QString& identifier, int group, const QString& title,
                                           const QImage& image, QMenu* menu);
    [[nodiscard]] QToolButton* popupButtonForGroup(int group);
    void setControl(QObject* control, const QString& identifier, int group);
    [[nodiscard]] QObject* getButtonForItem(const QString& identifier, int group) const;
    void updateMenuTitleForGroupAtIndex(int group);
    void updateSelectedState(bool selected, const QString& identifier, int group, bool informDelegate);
    void scopeButtonClicked(QObject* sender);
    void placeBeneathAccessory(QWidget* control);
    void placeAccessoryView();
    // Left edge of the group's first control (its pop-up when collapsed); nothing for an empty row of buttons.
    [[nodiscard]] std::optional<int> groupStartX(const Group& group) const;
    // Right edge of the group's last control (its pop-up when collapsed); nothing for an empty row of buttons.
    [[nodiscard]] std::optional<int> groupEndX(const Group& group) const;
    [[nodiscard]] int rebuildGroup(int group, int startX, bool narrowing);
    void shrinkPopups(int fromGroup, double available);
    void replaceGroups(int fromGroup);

    Delegate* delegate_ = nullptr;
    QList<std::optional<int>> separatorPositions_;
    QList<Group> groups_;
    QPointer<QWidget> accessoryView_;
    QHash<QString, QList<QPointer<QObject>>> identifiers_;
    QList<QStringList> selectedItems_;
    float lastWidth_ = kUnsetWidth;
    qint64 firstCollapsedGroup_ = kNotFound;
    double totalGroupsWidthForPopups_ = 0;
    bool smartResizeEnabled_ = true;
};
