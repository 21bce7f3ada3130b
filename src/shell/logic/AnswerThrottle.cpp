/*
 * Derives the waiting time from two stored values, the number of failures and the moment the next
 * try is allowed. wrongAnswer() writes both, remainingMs() compares them with the clock, and
 * answered() removes them, which brings the wait back to 0.
 */
#include "shell/logic/AnswerThrottle.h"

#include "platform/Clock.h"
#include "platform/UserDefaults.h"

namespace {

const QString kFailuresKey = QStringLiteral("securityAnswerFailures");
const QString kRetryAfterKey = QStringLiteral("securityAnswerRetryAfter");

} // namespace

AnswerThrottle::AnswerThrottle(std::shared_ptr<Clock> clock) : clock_(clock ? std::move(clock) : Clock::shared()) {}

int AnswerThrottle::failures() const {
    // A missing entry reads as 0, and a negative one is raised to 0.
    return qMax(0, UserDefaults::sharedInstance().value(kFailuresKey).toInt());
}

qint64 AnswerThrottle::delayAfter(int failures) {
    if (failures <= 0)
        return 0;
    qint64 delay = kFirstDelayMs;
    // Three failures give 2000, 4000, 8000 ms; nine reach 512000, which the return cuts to 300000.
    // Stopping at the limit also keeps a large count from overflowing the doubling.
    for (int i = 1; i < failures && delay < kLongestDelayMs; ++i)
        delay *= 2;
    return qMin(delay, kLongestDelayMs);
}

qint64 AnswerThrottle::remainingMs() const {
    const qint64 retryAfter = UserDefaults::sharedInstance().value(kRetryAfterKey).toLongLong();
    const qint64 now = clock_->now().toMSecsSinceEpoch();
    // A clock set back past the last failure never makes the wait longer than one full delay.
    return qBound<qint64>(0, retryAfter - now, delayAfter(failures()));
}

qint64 AnswerThrottle::wrongAnswer() {
    const int count = failures() + 1;
    const qint64 delay = delayAfter(count);
    UserDefaults& defaults = UserDefaults::sharedInstance();
    (void)defaults.setValue(kFailuresKey, count);
    (void)defaults.setValue(kRetryAfterKey, clock_->now().toMSecsSinceEpoch() + delay);
    return delay;
}

void AnswerThrottle::answered() {
    UserDefaults& defaults = UserDefaults::sharedInstance();
    (void)defaults.removeObjectForKey(kFailuresKey);
    (void)defaults.removeObjectForKey(kRetryAfterKey);
}
