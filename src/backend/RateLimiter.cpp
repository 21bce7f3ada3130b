/*
 * Keeps the times of allowed events per key, oldest first, and compares how many are still inside
 * the window with the limit. A limit of 0 or less switches the limiter off.
 */
#include "backend/RateLimiter.h"

#include <algorithm>

bool RateLimiter::allow(const QString& key, qint64 nowMs) {
    if (limit_ <= 0)
        return true;
    std::deque<qint64>& times = events_[key];
    // An event leaves exactly one window after it happened: with a window of 3600000, one at 1000
    // no longer counts at 3601000.
    while (!times.empty() && times.front() <= nowMs - windowMs_)
        times.pop_front();
    if (int(times.size()) >= limit_)
        return false;
    times.push_back(nowMs);
    return true;
}

bool RateLimiter::wouldAllow(const QString& key, qint64 nowMs) const {
    if (limit_ <= 0)
        return true;
    const auto it = events_.constFind(key);
    if (it == events_.constEnd())
        return true;
    // Counts without removing, since the method is const; the strict comparison mirrors the
    // removal in allow.
    const auto recent = std::count_if(it->begin(), it->end(), [&](qint64 at) { return at > nowMs - windowMs_; });
    return recent < limit_;
}

void RateLimiter::forgetOlderThan(qint64 nowMs) {
    for (auto it = events_.begin(); it != events_.end();) {
        std::deque<qint64>& times = it.value();
        while (!times.empty() && times.front() <= nowMs - windowMs_)
            times.pop_front();
        it = times.empty() ? events_.erase(it) : std::next(it);
    }
}

QList<std::pair<QString, qint64>> RateLimiter::events() const {
    QList<std::pair<QString, qint64>> out;
    for (auto it = events_.begin(); it != events_.end(); ++it)
        for (const qint64 at : it.value())
            out.append({it.key(), at});
    return out;
}

void RateLimiter::restore(const QList<std::pair<QString, qint64>>& events) {
    events_.clear();
    for (const auto& [key, at] : events)
        events_[key].push_back(at);
    // allow and forgetOlderThan drop from the front only, so the times must be ascending whatever
    // order they were stored in.
    for (std::deque<qint64>& times : events_)
        std::sort(times.begin(), times.end());
}
