#pragma once

#include <functional>
#include <future>
#include <memory>

// Keys a log in derives for later (each store's own key, the keys kept for linking a cloud store) take as long as
// the passcode check. They run on a few threads kept for them alone, at the lowest priority: no thread is started
// while the user waits for the first list, and on a busy processor they do not take its time. Whoever needs a key
// first waits for it; dropping every copy of the answer drops the key once it is derived.
namespace BackgroundDerivation {

// Runs the job on one of the derivation threads.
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
