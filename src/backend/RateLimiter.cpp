#include "backend/RateLimiter.h"

bool RateLimiter::allow(const QString& key, qint64 nowMs) {
    if (limit_ <= 0)
        return true;
    std::deque<qint64>& times = events_[key];
    while (!times.empty() && times.front() <= nowMs - windowMs_)
        times.pop_front();
    if (int(times.size()) >= limit_)
        return false;
    times.push_back(nowMs);
    return true;
}

void RateLimiter::forgetOlderThan(qint64 nowMs) {
    for (auto it = events_.begin(); it != events_.end();) {
        std::deque<qint64>& times = it.value();
        while (!times.empty() && times.front() <= nowMs - windowMs_)
            times.pop_front();
        it = times.empty() ? events_.erase(it) : std::next(it);
    }
}
