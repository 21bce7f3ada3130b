#pragma once

#include <functional>

class QWidget;

// Shows a child view over the whole of its parent view with a fade, and fades it out again. The completion of
// each call runs exactly once, animated or not (also when the parent goes away during the fade).
class ViewControllerUtil {
public:
    using Completion = std::function<void()>;

    static constexpr int kFadeMs = 300;

    // The child covers the parent's bounds, topmost; animated, it fades in from transparent.
    static void displayController(QWidget* parent, QWidget* child, bool animated, const Completion& completion = {});
    // The child fades out (when animated), then leaves its parent; the caller keeps ownership of it.
    static void dismissController(QWidget* parent, QWidget* child, bool animated, const Completion& completion = {});
};
