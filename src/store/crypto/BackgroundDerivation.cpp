#include "store/crypto/BackgroundDerivation.h"

#include <QRunnable>
#include <QThreadPool>

#include <sys/resource.h>
#include <unistd.h>

namespace {

QThreadPool* derivationPool() {
    // Never destroyed: a derivation may still run while the program exits. The threads are kept once started, so
    // that a later log in starts none.
    static QThreadPool* const pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(4);
        created->setExpiryTimeout(-1);
        return created;
    }();
    return pool;
}

} // namespace

void BackgroundDerivation::run(std::function<void()> job) {
    derivationPool()->start(QRunnable::create([job = std::move(job)] {
        // Only the calling thread's priority changes (a thread id names one thread here); the pool's threads do
        // nothing else.
        (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
        job();
    }));
}
