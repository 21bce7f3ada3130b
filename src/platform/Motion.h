#pragma once

// Durations of the interface's animations. Switched off (every duration 0) in tests and for screenshots, so
// that what follows an animation happens at once and pictures show the final state.
class Motion {
public:
    // The usual length of a fade or a slide, in milliseconds (0 when animations are off).
    [[nodiscard]] static int standardMs();
    // A slide that the user asked to watch slowly (Shift held): 3 seconds.
    [[nodiscard]] static int slowMs();
    // Any other length, given for animations on.
    [[nodiscard]] static int durationMs(int msWhenOn);

    [[nodiscard]] static bool enabled();
    static void setEnabled(bool on);
};
