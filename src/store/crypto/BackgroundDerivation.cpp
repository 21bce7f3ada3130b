#include "store/crypto/BackgroundDerivation.h"

#include <QRunnable>
#include <QThreadPool>

#include <cstdlib>

#include <sys/resource.h>
#include <unistd.h>

namespace {

QThreadPool* pool = nullptr;

// A derivation still running while the program exits would use the crypto library and the secure memory after
// their own clean-up: the exit drops the derivations not started yet (their keys are never asked for now) and waits
// for the one running, one key derivation at the most, before any of that is torn down.
void waitForDerivationsAtExit() {
    pool->clear();
    pool->waitForDone();
}

QThreadPool* derivationPool() {
    // Never destroyed, so that the kept thread outlives every user; it is kept once started, so that a later log in
    // starts none. Made after the crypto library and the secure memory are in use, the exit handler registered
    // here runs before their clean-up.
    static QThreadPool* const made = [] {
        pool = new QThreadPool;
        pool->setMaxThreadCount(1);
        pool->setExpiryTimeout(-1);
        std::atexit(waitForDerivationsAtExit);
        return pool;
    }();
    return made;
}

} // namespace

void BackgroundDerivation::run(std::function<void()> job) {
    derivationPool()->start(QRunnable::create([job = std::move(job)] {
        // Only the calling thread's priority changes (a thread id names one thread here); the pool's thread does
        // nothing else.
        (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
        job();
    }));
}
