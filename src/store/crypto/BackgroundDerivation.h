#pragma once

#include <functional>
#include <future>
#include <memory>

// Keys a log in derives for later (each store's own key, the keys kept for linking a cloud store) take as long as
// the passcode check. They run one after the other on one thread kept for them alone, at the lowest priority: no
// thread is started while the user waits for the first list, and at most one derivation competes with the interface
// for a processor (several at once took turns with it on a machine of two cores, or a busy one, and the first list
// came up to half as late again). Whoever needs a key first waits for it. Whoever drops a derivation waits for it to
// end first (`dropDerivation`): nothing still runs on the settings, the passcode or the store it was started for once
// they are locked, reset or gone.
namespace BackgroundDerivation {

// Queues the job on the derivation thread.
void run(std::function<void()> job);

} // namespace BackgroundDerivation

template <typename Derive> [[nodiscard]] auto deriveKeyInBackground(Derive derive) {
    using Key = decltype(derive());
    auto promise = std::make_shared<std::promise<Key>>();
    std::shared_future<Key> key = promise->get_future().share();
    BackgroundDerivation::run([promise, derive = std::move(derive)] {
        try {
            promise->set_value(derive());
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    return key;
}

// Waits for a derivation still running, then forgets it and its key.
template <typename Key> void dropDerivation(std::shared_future<Key>& derivation) {
    if (derivation.valid())
        derivation.wait();
    derivation = {};
}
