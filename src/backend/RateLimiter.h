#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <deque>

// Counts events per key in a sliding window and refuses those over the limit. Times are milliseconds given by the
// caller, so the server's clock (and its offset) decides.
class RateLimiter {
public:
    RateLimiter(int limit, qint64 windowMs) : limit_(limit), windowMs_(windowMs) {}

    // Records the event and answers true when it is within the limit; a refused event is not counted.
    [[nodiscard]] bool allow(const QString& key, qint64 nowMs);
    // Whether an event would be allowed now; counts nothing.
    [[nodiscard]] bool wouldAllow(const QString& key, qint64 nowMs) const;
    // Drops the events that left the window and the keys left without any, so the table stays bounded.
    void forgetOlderThan(qint64 nowMs);

    // The counted events, to keep them over a restart: (key, time) pairs, and their return.
    [[nodiscard]] QList<std::pair<QString, qint64>> events() const;
    void restore(const QList<std::pair<QString, qint64>>& events);

private:
    int limit_;
    qint64 windowMs_;
    QHash<QString, std::deque<qint64>> events_;
};
