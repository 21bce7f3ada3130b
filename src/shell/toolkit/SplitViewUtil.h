#pragma once

#include <QRect>

#include <functional>

class QSplitter;
class QWidget;

// Collapses and reopens one pane of a two-pane splitter, with or without a slide. The size the collapsed pane had
// is remembered once per splitter (not per pane), and reopening gives it back. The first pane slides by resizing
// the panes; the second slides as a picture of itself, so that its content is laid out once, not on every frame.
//
// Positions run along the splitter's axis: x for panes side by side, y for stacked panes. A completion receives
// whether, when the movement ended, the splitter was still in the state asked for (an opposite request made
// meanwhile answers false). Without animation, or with animations switched off, everything happens before the
// call returns and the completion receives true.
class SplitViewUtil {
public:
    using Completion = std::function<void(bool finished)>;

    // Length of a slide when animations are on, in milliseconds.
    static constexpr int kSlideMs = 200;

    static void collapseSubView(QSplitter* split, QWidget* pane, bool animated, const Completion& completion = {});
    static void uncollapseSubview(QSplitter* split, QWidget* pane, bool animated, const Completion& completion = {});
    static void toggleSubview(QSplitter* split, QWidget* pane, bool animated);
    static void toggleFirstView(QSplitter* split);

    // The frame change behind the operations above: `position` is the first pane's size along the axis.
    static void setSplitterPosition(QSplitter* split, int position, const Completion& completion, bool animated,
                                    bool leftMovingView, bool bitmapAnimation, bool collapsing);

    // A pane is collapsed when it is hidden or has no size along the axis.
    [[nodiscard]] static bool isSubviewCollapsed(const QSplitter* split, const QWidget* pane);
    [[nodiscard]] static bool isFirstView(const QSplitter* split, const QWidget* view);
    // The splitter's width for panes side by side, its height for stacked panes.
    [[nodiscard]] static int maxSplitPosition(const QSplitter* split);
    // The pane's size along the axis.
    [[nodiscard]] static int positionToSaveForSubview(const QSplitter* split, const QWidget* pane);
    // Where the divider goes when the pane reopens, kept within the splitter.
    [[nodiscard]] static int lastSplitPositionForView(const QSplitter* split, const QWidget* pane);

    [[nodiscard]] static bool isOpen(const QSplitter* split);
    static void setIsOpen(QSplitter* split, bool open);
    // The remembered size, the fraction cut off; 0 when nothing was collapsed yet.
    [[nodiscard]] static int lastPosition(const QSplitter* split);
    static void setLastPosition(QSplitter* split, double position);

private:
    static void applyPosition(QSplitter* split, int position);
    [[nodiscard]] static QRect targetFrame(const QSplitter* split, int index, int position);
};
