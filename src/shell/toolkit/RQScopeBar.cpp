/*
 * Lays out groups of selectable items in a bar of fixed height, asking a delegate for their
 * labels, titles, images and selection modes. reloadData discards the old controls and builds one
 * button for each item; popupButtonForGroup can turn a group's buttons into menu actions behind a
 * single pop-up. identifiers_ maps an identifier and a group number to the present control, so
 * clicks and selection changes work alike in both forms. Clicks pass through setSelected, which
 * applies the group's mode, and then updateSelectedState, which switches the control, records the
 * selection and may inform the delegate.
 */
#include "shell/toolkit/RQScopeBar.h"

#include "shell/toolkit/ButtonAppearance.h"
#include "shell/toolkit/RQRecessedPopUpButtonCell.h"
#include "shell/toolkit/TextFieldAppearance.h"

#include "model/text/iconFont.h"
#include "store/resources/LocaleManager.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// Controls carry their identifier and group number with them, and scopeButtonClicked reads these
// back to learn which item was clicked. Menu actions hold the identifier in their data instead.
const char* const kIdentifierProperty = "scopeIdentifier";
const char* const kGroupProperty = "scopeGroup";

// Buttons show their on state nowhere (a click runs an action); labels and plain items are white on the bar's
// dark host; a clickable item shows a recessed border only under the mouse; a pop-up always has its border.
const QString kStyleSheet = QStringLiteral(
    "QToolButton[scopeControl=\"true\"] { color: white; background: transparent; border: 1px solid transparent;"
    "  border-radius: 4px; padding: 1px 6px; }"
    "QToolButton[scopeControl=\"true\"]:disabled { color: white; }"
    "QToolButton[scopeAction=\"true\"]:hover { border-color: rgba(255,255,255,120);"
    "  background: rgba(255,255,255,30); }"
    "QToolButton[scopeAction=\"true\"]:pressed { border-color: rgba(255,255,255,90); background: rgba(0,0,0,70); }"
    "QToolButton[scopePopup=\"true\"] { border-color: rgba(255,255,255,120); padding-right: 16px; }"
    "QToolButton[scopePopup=\"true\"]::menu-indicator { subcontrol-origin: padding;"
    "  subcontrol-position: right center; right: 4px; }"
    "QToolButton[scopeRecessed=\"true\"] { background: rgba(0,0,0,80); border: 1px solid rgba(255,255,255,100);"
    "  border-radius: 4px; }"
    "QLabel[scopeControl=\"true\"] { color: white; background: transparent; }");

// The interface font at that size, with the icon font behind it for the pictograms of item titles (the icon font
// itself has no letters).
QFont barFont(const QWidget* widget, double size) {
    QFont font = widget->font();
    font.setPointSizeF(size);
    // If the icon font cannot be had, the interface font is used alone.
    if (std::optional<QFont> icons = iconFont::iconFontAtSize(size))
        font.setFamilies({font.family(), icons->family()});
    return font;
}

// The delegate's picture at 16 points high, keeping its proportions.
QIcon iconFor(const QImage& image) {
    if (image.isNull() || image.height() <= 0)
        return {};
    return QIcon(QPixmap::fromImage(image.scaledToHeight(16, Qt::SmoothTransformation)));
}

// Matches the scaling in iconFor: an image of 48 by 24 gives 32 by 16. A very narrow image still
// gets a width of 1, since 1 by 100 would round to 0.
QSize iconSizeFor(const QImage& image) {
    if (image.isNull() || image.height() <= 0)
        return {};
    return {qMax(1, qRound(image.width() * 16.0 / image.height())), 16};
}

} // namespace

RQScopeBar::RQScopeBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("scopeBar"));
    setStyleSheet(kStyleSheet);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    resize(width(), kBarHeight);
}

// The accessory view is detached before the QWidget destructor deletes the remaining children,
// because it was handed in by the delegate and is not the bar's to delete.
RQScopeBar::~RQScopeBar() {
    delegate_ = nullptr;
    releaseAccessoryView();
}

// Setting the same delegate again does not reload; call reloadData when its answers have changed.
// A null delegate empties the bar.
void RQScopeBar::setDelegate(Delegate* delegate) {
    if (delegate == delegate_)
        return;
    delegate_ = delegate;
    reloadData();
}

void RQScopeBar::setSmartResizeEnabled(bool enabled) {
    if (enabled == smartResizeEnabled_)
        return;
    smartResizeEnabled_ = enabled;
    reloadData();
}

void RQScopeBar::sizeToFit() {
    if (height() != kBarHeight)
        resize(width(), kBarHeight);
}

// The width reaches to the furthest group end plus a margin, and is at least two margins. Groups
// without an end position are passed over, and an accessory view adds its own width and one gap.
QSize RQScopeBar::sizeHint() const {
    int width = 2 * kMargin;
    for (const Group& group : groups_) {
        if (std::optional<int> end = groupEndX(group))
            width = qMax(width, *end + kMargin);
    }
    if (accessoryView_)
        width += accessoryView_->width() + kSpacing;
    return {width, kBarHeight};
}

// A minimum width of zero lets a layout make the bar narrower than its content.
QSize RQScopeBar::minimumSizeHint() const {
    return {0, kBarHeight};
}

QSize RQScopeBar::fittingSize(const QWidget* control) const {
    return control->sizeHint();
}

// Detaches the view without deleting it. Clearing the pointer also makes a second call harmless.
void RQScopeBar::releaseAccessoryView() {
    if (!accessoryView_)
        return;
    accessoryView_->hide();
    accessoryView_->setParent(nullptr);
    accessoryView_ = nullptr;
}

// Deletion is put off because a delegate may reload the bar while one of these controls is still
// emitting its click. Detaching at once keeps the control out of the next search for children.
void RQScopeBar::discardControl(QWidget* control) {
    control->hide();
    control->setParent(nullptr);
    control->deleteLater();
}

void RQScopeBar::clearContent() {
    // This must come before the loop below, which would otherwise find the accessory view among
    // the children and delete it.
    releaseAccessoryView();
    const QList<QWidget*> children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children)
        discardControl(child);
    separatorPositions_.clear();
    groups_.clear();
    identifiers_.clear();
    selectedItems_.clear();
    firstCollapsedGroup_ = kNotFound;
    lastWidth_ = kUnsetWidth;
    totalGroupsWidthForPopups_ = 0;
}

// Rebuilds the bar from the delegate's answers, placing controls from left to right with x as the
// running position. Former selections are dropped. For a radio group the delegate is told of the
// first item's selection during the build, when later groups do not exist yet.
void RQScopeBar::reloadData() {
    sizeToFit();
    // Updates stay off so that the half-built bar is not painted; both ways out switch them on
    // again.
    setUpdatesEnabled(false);
    clearContent();
    if (!delegate_) {
        setUpdatesEnabled(true);
        update();
        return;
    }
    const int count = delegate_->numberOfGroupsInScopeBar(this);
    int x = kMargin;
    for (int g = 0; g < count; ++g) {
        // Without an answer from the delegate, a separator stands before every group except the
        // first.
        const bool separator = delegate_->showSeparatorBeforeGroup(this, g).value_or(g > 0);
        if (separator) {
            separatorPositions_.append(x);
            x += kSeparatorWidth;
            totalGroupsWidthForPopups_ += kSeparatorWidth;
        } else {
            // The empty entry keeps the positions in step with the group numbers.
            separatorPositions_.append(std::nullopt);
        }

        Group group;
        group.hasSeparator = separator;
        const QString label = delegate_->labelForGroup(this, g);
        if (!label.isEmpty()) {
            auto* field = new QLabel(this);
            field->setObjectName(QStringLiteral("scopeLabel%1").arg(g));
            field->setProperty("scopeControl", true);
            field->setTextFormat(Qt::PlainText);
            field->setFont(barFont(this, 11));
            TextFieldAppearance::setTextValue(field, label);
            field->resize(fittingSize(field));
            field->move(x, (kBarHeight - field->height()) / 2 + 1); // on the buttons' text line
            field->show();
            x = x + field->width() + kSpacing;
            totalGroupsWidthForPopups_ += field->width() + kSpacing;
            group.hasLabel = true;
            group.labelField = field;
        }
        // An answer other than MultipleSelection is treated as radio.
        group.selectionMode =
            delegate_->selectionModeForGroup(this, g) == MultipleSelection ? MultipleSelection : RadioSelection;
        // The list takes a copy, so from here on changes must go to groups_[g], not to the local
        // group. Both lists grow together before the items are added, because updateSelectedState
        // indexes selectedItems_ by group number.
        groups_.append(group);
        selectedItems_.append(QStringList());

        double total = 0;
        double widest = 0;
        for (const QString& identifier : delegate_->itemIdentifiersForGroup(this, g)) {
            // A repeated identifier within one group is skipped, since the lookup holds one
            // control for an identifier and group. The same identifier may still appear in another
            // group.
            if (groups_[g].identifiers.contains(identifier))
                continue;
            groups_[g].identifiers.append(identifier);
            const QString title = delegate_->titleOfItem(this, identifier, g);
            const QImage image = delegate_->imageForItem(this, identifier, g);
            const bool action = delegate_->hasActionForItem(this, identifier, g);
            QToolButton* button = buttonForItem(identifier, g, title, image, action);
            button->setToolTip(delegate_->tooltipOfItem(this, identifier, g));
            button->move(x, button->y());
            button->show();
            groups_[g].buttons.append(button);
            x = x + button->width() + kSpacing;
            // The gap is added only between buttons: widths of 40 and 50 give 90 plus one gap.
            total += button->width() + (total > 0 ? kSpacing : 0);
            widest = qMax(widest, double(button->width()));
        }
        groups_[g].totalButtonsWidth = total;
        groups_[g].widestButtonWidth = widest;
        // Collapsed, a group needs just the room of its widest item and the pop-up's extra width.
        // The sum therefore tells how wide the bar would be with its groups as pop-ups.
        totalGroupsWidthForPopups_ += widest + kPopupExtraWidth;
        // A radio group always has one item selected; an empty one has nothing to select.
        if (group.selectionMode == RadioSelection && !groups_[g].identifiers.isEmpty())
            updateSelectedState(true, groups_[g].identifiers.first(), g, true);
    }
    // Gaps lie between groups, so three groups add two of them.
    if (count > 0)
        totalGroupsWidthForPopups_ += kSpacing * (count - 1);

    if (QWidget* accessory = delegate_->accessoryViewForScopeBar(this)) {
        accessoryView_ = accessory;
        accessory->setParent(this);
        placeAccessoryView();
        accessory->show();
        accessory->raise();
    }
    adjustSubviews();
    setUpdatesEnabled(true);
    // The size hint is computed from the groups just built, so the surrounding layout has to ask
    // for it again.
    updateGeometry();
    update();
}

// Sets the view against the right margin and centres it vertically. The place depends on the bar's
// width, so it is worked out again on show and on resize.
void RQScopeBar::placeAccessoryView() {
    if (!accessoryView_)
        return;
    const QSize size = accessoryView_->size();
    accessoryView_->move(width() - (size.width() + kMargin), qRound((kBarHeight - size.height()) * 0.5));
}

// A newly created child lies above its older siblings, so it is moved below the accessory view,
// which must stay on top.
void RQScopeBar::placeBeneathAccessory(QWidget* control) {
    control->show();
    if (accessoryView_)
        control->stackUnder(accessoryView_);
}

QToolButton* RQScopeBar::buttonForItem(const QString& identifier, int group, const QString& title, const QImage& image,
                                       bool hasAction) {
    auto* button = new QToolButton(this);
    button->setGeometry(0, 0, 50, 20);
    button->setObjectName(identifier);
    button->setProperty("scopeControl", true);
    button->setProperty("scopeAction", hasAction);
    button->setProperty(kIdentifierProperty, identifier);
    button->setProperty(kGroupProperty, group);
    // The image is kept at its original size, so a menu item can later be made from the button
    // without asking the delegate again.
    button->setProperty("scopeImage", image);
    button->setFont(barFont(this, 11));
    ButtonAppearance::setButtonTitleColor(button, Qt::white);
    // A checkable button flips its state before it emits clicked, and scopeButtonClicked relies on
    // finding the new state.
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);
    if (hasAction) {
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QToolButton::clicked, this, [this, button] { scopeButtonClicked(button); });
    } else {
        // A plain label: no border, and a click does nothing (its tooltip still shows).
        button->setEnabled(false);
    }
    if (!image.isNull()) {
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setIconSize(iconSizeFor(image));
        button->setIcon(iconFor(image));
    } else {
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        ButtonAppearance::setTextValue(button, title);
    }
    // The size is taken last because the hint depends on the font, icon and text set above.
    button->resize(fittingSize(button));
    button->move(button->x(), (kBarHeight - button->height()) / 2);
    setControl(button, identifier, group);
    return button;
}

// Makes the menu counterpart of a button. The menu is its parent and deletes it, and setControl
// puts it in the button's place, so later lookups find the action.
QAction* RQScopeBar::menuItemForItem(const QString& identifier, int group, const QString& title, const QImage& image,
                                     QMenu* menu) {
    auto* item = new QAction(title, menu);
    item->setObjectName(identifier);
    item->setData(identifier);
    item->setProperty(kGroupProperty, group);
    item->setProperty("scopeImage", image);
    item->setIcon(iconFor(image));
    // Every item of a pop-up can be chosen, with or without an action as a button.
    item->setCheckable(true);
    connect(item, &QAction::triggered, this, [this, item] { scopeButtonClicked(item); });
    setControl(item, identifier, group);
    return item;
}

// Builds the pop-up for a group and moves its items into the menu. It does not set the group's
// popupButton or menuMode, nor delete the old buttons, and it leaves the title to
// updateMenuTitleForGroupAtIndex.
QToolButton* RQScopeBar::popupButtonForGroup(int g) {
    Group& group = groups_[g];
    const bool multiple = group.selectionMode == MultipleSelection;
    // A group with multiple selection gets the cell that can show a recessed border while
    // something is selected.
    QToolButton* popup = multiple ? new RQRecessedPopUpButtonCell(this) : new QToolButton(this);
    popup->setObjectName(QStringLiteral("scopePopup%1").arg(g));
    popup->setProperty("scopeControl", true);
    popup->setProperty("scopePopup", true);
    popup->setGeometry(0, 0, int(std::floor(group.widestButtonWidth + kPopupExtraWidth)), 20);
    popup->setFont(barFont(this, 11));
    ButtonAppearance::setButtonTitleColor(popup, Qt::white);
    popup->setFocusPolicy(Qt::NoFocus);
    popup->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    popup->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(popup);
    menu->setObjectName(QStringLiteral("scopeMenu%1").arg(g));
    // The loop variable is a reference to the stored pointer, so the assignment at the end swaps
    // the button for the action within the group's own list. Entries that are not buttons are left
    // as they are.
    for (QObject*& control : group.buttons) {
        auto* button = qobject_cast<QToolButton*>(control);
        if (!button)
            continue;
        const QString identifier = button->property(kIdentifierProperty).toString();
        const QImage image = button->property("scopeImage").value<QImage>();
        QAction* item = menuItemForItem(identifier, g, button->text(), image, menu);
        // Setting the state from code does not emit triggered, so the selection is carried over
        // without informing the delegate.
        item->setChecked(button->isChecked());
        menu->addAction(item);
        control = item;
    }
    // Both kinds are as wide as the widest item plus the arrow (a radio pop-up's title is one of its items).
    popup->setMenu(menu);
    popup->move(popup->x(), int(std::ceil((kBarHeight - popup->height()) * 0.5)));
    return popup;
}

// The list is filled with nulls up to the group number: an identifier first met in group 2 gets
// two nulls and then its control. The entries are QPointers, which turn null when their control is
// destroyed.
void RQScopeBar::setControl(QObject* control, const QString& identifier, int group) {
    QList<QPointer<QObject>>& controls = identifiers_[identifier];
    while (controls.size() <= group)
        controls.append(nullptr);
    controls[group] = control;
}

// Gives null for an unknown identifier, a group out of range, a filler entry or a control that has
// been deleted.
QObject* RQScopeBar::getButtonForItem(const QString& identifier, int group) const {
    const auto found = identifiers_.constFind(identifier);
    if (found == identifiers_.constEnd() || group < 0 || group >= found->size())
        return nullptr;
    return found->at(group).data();
}

QObject* RQScopeBar::controlForItem(const QString& identifier, int group) const {
    return getButtonForItem(identifier, group);
}

// Collapsed groups add nothing here, because their entries are menu actions and fail the cast.
QList<QToolButton*> RQScopeBar::buttons() const {
    QList<QToolButton*> result;
    for (const Group& group : groups_) {
        for (QObject* control : group.buttons) {
            if (auto* button = qobject_cast<QToolButton*>(control))
                result.append(button);
        }
    }
    return result;
}

// A number outside the list counts as not collapsed, so callers need not check the range first.
bool RQScopeBar::isGroupCollapsed(int group) const {
    return group >= 0 && group < groups_.size() && groups_[group].menuMode;
}

QToolButton* RQScopeBar::popupButtonOfGroup(int group) const {
    return group >= 0 && group < groups_.size() ? groups_[group].popupButton : nullptr;
}

double RQScopeBar::totalButtonsWidthOfGroup(int group) const {
    return group >= 0 && group < groups_.size() ? groups_[group].totalButtonsWidth : 0;
}

double RQScopeBar::widestButtonWidthOfGroup(int group) const {
    return group >= 0 && group < groups_.size() ? groups_[group].widestButtonWidth : 0;
}

QList<QStringList> RQScopeBar::selectedItems() const {
    return selectedItems_;
}

void RQScopeBar::scopeButtonClicked(QObject* sender) {
    if (auto* item = qobject_cast<QAction*>(sender)) {
        const QString identifier = item->data().toString();
        const int group = item->property(kGroupProperty).toInt();
        if (group < 0 || group >= selectedItems_.size())
            return;
        // The new state is taken from the recorded selection, not from the action, which has
        // already flipped its own mark when triggered arrives.
        const bool selected = !selectedItems_[group].contains(identifier);
        item->setChecked(selected);
        setSelected(selected, identifier, group);
        return;
    }
    if (auto* button = qobject_cast<QToolButton*>(sender)) {
        setSelected(button->isChecked(), button->property(kIdentifierProperty).toString(),
                    button->property(kGroupProperty).toInt());
    }
}

// Applies the selection rules of the group's mode. Choosing a radio item clears the others without
// a word to the delegate and reports just the chosen one, even if it was selected already. A
// multiple group passes the change straight on. A null identifier or an unknown group is ignored.
void RQScopeBar::setSelected(bool selected, const QString& identifier, int group) {
    if (identifier.isNull() || group < 0 || group >= groups_.size())
        return;
    // The former setting is put back at the end, so a call made while updates are off does not
    // switch them on early.
    const bool wasEnabled = updatesEnabled();
    setUpdatesEnabled(false);
    if (groups_[group].selectionMode == RadioSelection) {
        if (selected) {
            // A copy is needed because updateSelectedState removes entries from the original list
            // during the loop.
            const QStringList previous = selectedItems_[group];
            for (const QString& other : previous)
                updateSelectedState(false, other, group, false);
            updateSelectedState(true, identifier, group, true);
        } else if (selectedItems_[group].contains(identifier)) {
            // The one selected item stays selected; its control is switched back on.
            updateSelectedState(true, identifier, group, false);
        } else {
            updateSelectedState(false, identifier, group, true);
        }
    } else {
        updateSelectedState(selected, identifier, group, true);
    }
    if (groups_[group].menuMode)
        updateMenuTitleForGroupAtIndex(group);
    setUpdatesEnabled(wasEnabled);
}

// Brings control and recorded selection into agreement. The group number must be valid, as it is
// used here without a check. Setting the check state from code does not emit clicked or triggered,
// so this cannot call itself through scopeButtonClicked.
void RQScopeBar::updateSelectedState(bool selected, const QString& identifier, int group, bool informDelegate) {
    QObject* control = getButtonForItem(identifier, group);
    if (auto* button = qobject_cast<QToolButton*>(control))
        button->setChecked(selected);
    else if (auto* item = qobject_cast<QAction*>(control))
        item->setChecked(selected);
    QStringList& selection = selectedItems_[group];
    // The test keeps an item from being listed twice; items stand in the order they were selected.
    if (selected && !selection.contains(identifier))
        selection.append(identifier);
    else if (!selected)
        selection.removeAll(identifier);
    // The delegate is told last, so a call to selectedItems from within it already sees the new
    // state.
    if (informDelegate && delegate_)
        delegate_->selectedStateChanged(this, selected, identifier, group);
}

// Shows the selection on the pop-up: a placeholder for none or several items, or the title and
// icon of the single one.
void RQScopeBar::updateMenuTitleForGroupAtIndex(int g) {
    if (g < 0 || g >= groups_.size() || !groups_[g].popupButton)
        return;
    QToolButton* popup = groups_[g].popupButton;
    const QStringList& selection = selectedItems_[g];
    if (selection.isEmpty()) {
        popup->setText(LocaleManager::translate(QStringLiteral("(None)")));
        popup->setIcon(QIcon());
    } else if (selection.size() == 1) {
        // In a collapsed group the lookup yields the menu action. If none is found, the title and
        // icon are left blank.
        auto* item = qobject_cast<QAction*>(getButtonForItem(selection.first(), g));
        popup->setText(item ? item->text() : QString());
        popup->setIcon(item ? item->icon() : QIcon());
    } else {
        popup->setText(LocaleManager::translate(QStringLiteral("(Multiple)")));
        popup->setIcon(QIcon());
    }
    // Radio pop-ups are plain tool buttons and fail this cast, so the border changes only on
    // multiple groups.
    if (auto* recessed = qobject_cast<RQRecessedPopUpButtonCell*>(popup))
        recessed->setBordered(!selection.isEmpty());
}

void RQScopeBar::paintEvent(QPaintEvent*) {
    if (separatorPositions_.isEmpty())
        return;
    QPainter painter(this);
    const QColor line = QColor::fromRgbF(0.52f, 0.52f, 0.52f, 1.0f);
    for (const std::optional<int>& position : separatorPositions_) {
        if (position)
            painter.fillRect(QRectF(*position, (height() - 14) * 0.5, 1, 14), line);
    }
}

void RQScopeBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeAccessoryView();
    adjustSubviews();
}

void RQScopeBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The accessory view hangs on the right edge, so it is moved to the new width before the
    // groups are adjusted.
    placeAccessoryView();
    adjustSubviews();
}
