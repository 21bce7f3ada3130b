// The fitting of the scope bar's groups into its width: collapsing groups into pop-ups from the end when the bar
// narrows, expanding them again from the first collapsed one when it widens, and shrinking the pop-ups (down to
// 60 points) when even they do not fit. It works from the widths stored at reload and the frames of the outer
// controls, and rebuilds only the groups that change state.

#include "shell/toolkit/RQScopeBar.h"

#include <QAction>
#include <QLabel>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

int rightEdge(const QWidget* widget) {
    return widget->x() + widget->width();
}

} // namespace

// Reads menuMode and popupButton together, so both must be up to date before a position is asked
// for. Menu actions fail the cast, and a group without controls yields nothing, which callers have
// to handle.
std::optional<int> RQScopeBar::groupStartX(const Group& group) const {
    if (group.menuMode && group.popupButton)
        return group.popupButton->x();
    for (QObject* control : group.buttons) {
        if (auto* button = qobject_cast<QToolButton*>(control))
            return button->x();
    }
    return std::nullopt;
}

std::optional<int> RQScopeBar::groupEndX(const Group& group) const {
    if (group.menuMode && group.popupButton)
        return rightEdge(group.popupButton);
    for (auto it = group.buttons.crbegin(); it != group.buttons.crend(); ++it) {
        if (auto* button = qobject_cast<QToolButton*>(*it))
            return rightEdge(button);
    }
    return std::nullopt;
}

// Measures the span from the first group's left edge to the last control's right edge, works out
// from stored widths which groups must change, then rebuilds just those. A hidden bar returns
// before lastWidth_ is written, so its width is still handled once the bar shows.
void RQScopeBar::adjustSubviews() {
    const int count = static_cast<int>(groups_.size());
    const auto barWidth = static_cast<float>(width());
    if (!isVisible() || !smartResizeEnabled_ || count == 0 || (barWidth == lastWidth_ && lastWidth_ != kUnsetWidth))
        return;
    // An unset last width counts as narrowing, because a reload lays every group out as buttons
    // and collapsing is the only change that can follow.
    const bool narrowing = lastWidth_ == kUnsetWidth || lastWidth_ > barWidth;
    double available = barWidth - 2 * kMargin;
    if (accessoryView_)
        available -= accessoryView_->width() + kSpacing;

    // A first group without controls gives no left edge, so the method stops without recording the
    // width and the next call tries again.
    std::optional<int> left = groupStartX(groups_.first());
    if (!left)
        return;
    if (groups_.first().hasLabel)
        *left -= groups_.first().labelField->width() + kSpacing;
    std::optional<int> right;
    // Trailing groups without controls are passed over until one supplies a right edge.
    for (int g = count - 1; g >= 0 && !right; --g)
        right = groupEndX(groups_[g]);
    double content = right.value_or(*left) - *left;

    if ((!narrowing && firstCollapsedGroup_ == kNotFound) || (narrowing && content <= available)) {
        lastWidth_ = barWidth;
        return;
    }

    const bool wasEnabled = updatesEnabled();
    setUpdatesEnabled(false);
    const qint64 oldFirst = firstCollapsedGroup_;
    if (narrowing) {
        const int end = oldFirst == kNotFound ? count : static_cast<int>(oldFirst);
        for (int g = end - 1; g >= 0; --g) {
            // The estimate swaps a row of buttons for one pop-up: a row of 200 whose widest button
            // is 70 becomes 95, so content drops by 105. Labels and separators stay, so they need
            // no correction.
            content = content - groups_[g].totalButtonsWidth + (groups_[g].widestButtonWidth + kPopupExtraWidth);
            // Starting from count makes the decrement land on the last group; kNotFound is the
            // largest qint64, not a usable index.
            if (firstCollapsedGroup_ == kNotFound)
                firstCollapsedGroup_ = count;
            --firstCollapsedGroup_;
            if (content <= available)
                break;
        }
    } else {
        // Stopping at the first group that does not fit keeps the collapsed groups in one unbroken
        // run at the end, even if a later one would fit.
        for (qint64 g = oldFirst; g < count; ++g) {
            const double grown =
                content - (groups_[g].widestButtonWidth + kPopupExtraWidth) + groups_[g].totalButtonsWidth;
            if (grown > available)
                break;
            content = grown;
            ++firstCollapsedGroup_;
        }
    }

    // No group changes state here, for example when all are pop-ups already and the bar narrows
    // further, so only pop-up widths can give way.
    if (firstCollapsedGroup_ == oldFirst) {
        if (totalGroupsWidthForPopups_ > available) {
            shrinkPopups(0, available);
            replaceGroups(0);
            update();
        }
        setUpdatesEnabled(wasEnabled);
        lastWidth_ = barWidth;
        return;
    }

    // The range excludes last. With four groups and none collapsed, a new first of 2 rebuilds
    // groups 2 and 3; widening later to a first of 3 rebuilds only group 2.
    const int first = static_cast<int>(narrowing ? firstCollapsedGroup_ : oldFirst);
    const int last = static_cast<int>(narrowing ? (oldFirst == kNotFound ? count : oldFirst) : firstCollapsedGroup_);
    int end = 0;
    for (int g = first; g < last; ++g) {
        const Group& group = groups_[g];
        // The first rebuilt group keeps its old left edge if it has one; later ones continue from
        // the group just rebuilt. With end at 100, a separator and a label 40 wide, start is 100 +
        // 6 + 7 + 40 + 6 = 159.
        int start = 0;
        if (g == first && groupStartX(group)) {
            start = *groupStartX(group);
        } else if (g == first && group.hasLabel) {
            start = rightEdge(group.labelField) + kSpacing;
        } else {
            const std::optional<int> previous = g > 0 ? groupEndX(groups_[g - 1]) : std::nullopt;
            start = g == first ? (previous ? *previous + kSpacing : kMargin) : end + kSpacing;
            if (group.hasSeparator)
                start += kSeparatorWidth;
            if (group.hasLabel)
                start += group.labelField->width() + kSpacing;
        }
        end = rebuildGroup(g, start, narrowing);
    }
    if (totalGroupsWidthForPopups_ > available)
        shrinkPopups(first, available);
    replaceGroups(first);
    // After a full expansion the index equals count, which the range above needed. It becomes
    // kNotFound only now, the value the early exit tests.
    if (!narrowing && firstCollapsedGroup_ >= count)
        firstCollapsedGroup_ = kNotFound;
    setUpdatesEnabled(wasEnabled);
    update();
    lastWidth_ = barWidth;
}

// Swaps one group's controls and returns its right edge, from which the caller places the next
// rebuilt group. Expanding an empty group returns startX.
int RQScopeBar::rebuildGroup(int g, int startX, bool narrowing) {
    Group& group = groups_[g];
    if (narrowing) {
        const QList<QObject*> oldButtons = group.buttons;
        QToolButton* popup = popupButtonForGroup(g);
        for (QObject* control : oldButtons) {
            if (auto* button = qobject_cast<QToolButton*>(control))
                discardControl(button);
        }
        popup->move(startX, popup->y());
        group.popupButton = popup;
        placeBeneathAccessory(popup);
        group.menuMode = true;
        updateMenuTitleForGroupAtIndex(g);
        return rightEdge(popup);
    }

    if (group.popupButton) {
        discardControl(group.popupButton);
        group.popupButton = nullptr;
    }
    int x = startX;
    int end = startX;
    // The reference lets each new button take its action's place in the list, so item order
    // survives. The checked state comes from selectedItems_, not from the action.
    for (QObject*& control : group.buttons) {
        auto* item = qobject_cast<QAction*>(control);
        if (!item)
            continue;
        const QString identifier = item->data().toString();
        const bool action = delegate_ ? delegate_->hasActionForItem(this, identifier, g) : true;
        QToolButton* button =
            buttonForItem(identifier, g, item->text(), item->property("scopeImage").value<QImage>(), action);
        if (delegate_)
            button->setToolTip(delegate_->tooltipOfItem(this, identifier, g));
        button->move(x, button->y());
        x += button->width() + kSpacing;
        button->setChecked(selectedItems_[g].contains(identifier));
        placeBeneathAccessory(button);
        control = button;
        end = rightEdge(button);
    }
    group.menuMode = false;
    return end;
}

// Divides the excess by the number of all groups, with or without a pop-up. If 60 is missing and
// there are three groups, each pop-up gives up 20: a full width of 95 becomes 75, one of 70 stops
// at 60, and one of 55 stays 55 because the outer min wins.
void RQScopeBar::shrinkPopups(int fromGroup, double available) {
    const double excess = (totalGroupsWidthForPopups_ - available) / static_cast<double>(groups_.size());
    for (int g = fromGroup; g < groups_.size(); ++g) {
        QToolButton* popup = groups_[g].popupButton;
        if (!popup)
            continue;
        const double full = groups_[g].widestButtonWidth + kPopupExtraWidth;
        const double width = std::min(std::max(full - excess, double(kPopupMinimumWidth)), full);
        popup->resize(static_cast<int>(std::floor(width)), popup->height());
    }
}

// Leaves fromGroup where it is and lines up the later groups from its right edge. It must run
// after shrinkPopups, since each position adds up the widths before it.
void RQScopeBar::replaceGroups(int fromGroup) {
    if (fromGroup < 0 || fromGroup >= groups_.size())
        return;
    int position = groupEndX(groups_[fromGroup]).value_or(kMargin) + kSpacing;
    for (int g = fromGroup + 1; g < groups_.size(); ++g) {
        Group& group = groups_[g];
        if (group.hasSeparator) {
            separatorPositions_[g] = position;
            position += kSeparatorWidth;
        }
        if (group.hasLabel) {
            group.labelField->move(position, group.labelField->y());
            position += group.labelField->width() + kSpacing;
        }
        if (group.menuMode && group.popupButton) {
            group.popupButton->move(position, group.popupButton->y());
            position += group.popupButton->width() + kSpacing;
            continue;
        }
        for (QObject* control : group.buttons) {
            if (auto* button = qobject_cast<QToolButton*>(control)) {
                button->move(position, button->y());
                position += button->width() + kSpacing;
            }
        }
    }
}
