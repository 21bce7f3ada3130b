#pragma once

#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <functional>

namespace testsupport {

// Gives a test its own home (data, caches, settings and temp under a fresh temporary directory) and resets
// the shared instances that depend on it; everything is restored and removed when it goes away.
class ScopedHome {
public:
    ScopedHome();
    ~ScopedHome();
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

    [[nodiscard]] QString path() const { return dir_.path(); }
    [[nodiscard]] QString filePath(const QString& relative) const { return dir_.filePath(relative); }

private:
    QTemporaryDir dir_;
};

// Runs the main event loop until `done` answers true or the timeout passes; returns done().
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Runs the main event loop for the given time (lets queued deliveries happen).
void processEventsFor(std::chrono::milliseconds duration);

} // namespace testsupport
