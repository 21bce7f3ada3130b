/*
 * One process-wide atomic switch decides whether a duration comes back as given or as 0, so it may
 * be read and flipped from different threads.
 */
#include "platform/Motion.h"

#include <atomic>

namespace {
std::atomic<bool> animationsOn{true};
constexpr int kStandardMs = 250;
constexpr int kSlowMs = 3000;
} // namespace

int Motion::standardMs() {
    return durationMs(kStandardMs);
}

int Motion::slowMs() {
    return durationMs(kSlowMs);
}

int Motion::durationMs(int msWhenOn) {
    return animationsOn.load() ? msWhenOn : 0;
}

bool Motion::enabled() {
    return animationsOn.load();
}

void Motion::setEnabled(bool on) {
    animationsOn.store(on);
}
