#pragma once

#include <QDateTime>

#include <memory>

class Clock;

// Paces the answers to the security questions, which alone protect a forgotten passcode: after each wrong answer
// the next try waits longer (2 s, 4 s, 8 s … up to 5 minutes). The count and the time of the next allowed try are
// kept in the settings, so neither a new reset wizard nor a new start of the application skips the wait. A right
// pair of answers starts again from nothing.
class AnswerThrottle {
public:
    static constexpr qint64 kFirstDelayMs = 2000;
    static constexpr qint64 kLongestDelayMs = 5 * 60 * 1000;

    explicit AnswerThrottle(std::shared_ptr<Clock> clock = nullptr);

    // Milliseconds until an answer may be checked again; 0 when it may be now.
    [[nodiscard]] qint64 remainingMs() const;
    // Records a wrong answer; answers the wait it brings.
    qint64 wrongAnswer();
    void answered();
    [[nodiscard]] int failures() const;
    [[nodiscard]] static qint64 delayAfter(int failures);

private:
    std::shared_ptr<Clock> clock_;
};
