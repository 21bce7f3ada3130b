#pragma once

#include <functional>

class DoorContainerController;

// The pictures step of an unlock: when a store's cached pictures are out of date (another layout version,
// language or screen kind, or items encrypted again), its items are regenerated behind the door's progress
// overlay. Only the stores all of whose items succeeded are recorded as done; the others are asked for again at
// the next unlock. Runs on the main thread, one item per pass of the event loop.
class ThumbnailRegenerationStep {
public:
    // Runs the step on `door`, then `next` (at once when nothing is due). Nothing runs after the door is gone.
    static void run(DoorContainerController* door, std::function<void()> next);
};
