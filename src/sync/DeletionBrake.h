#pragma once

#include <QMutex>

#include <functional>
#include <optional>

// Holds back a deletion of most of a store until the user confirms it: a cloud folder emptied by a peer or by
// mistake, or the wrong folder linked, must not take the safe with it. The same rule serves the reconcile at
// start-up and every look at the cloud folder while running. A paused deletion is reported once through the port;
// the default port does nothing (the log has the line), so nothing is deleted and nothing is asked.
class DeletionBrake {
public:
    struct Pause {
        int deletions = 0;
        int known = 0;
        bool operator==(const Pause&) const = default;
    };
    using Report = std::function<void(const Pause&)>;

    // Fewer deletions than this never wait for the user.
    static constexpr int kFloor = 10;
    // Deleting `deletions` of the `known` files agreed on: at least the floor and more than half of them.
    [[nodiscard]] static bool isMassDeletion(int deletions, int known) {
        return deletions >= kFloor && deletions * 2 > known;
    }

    void setReport(Report report);
    // Whether the deletions may be applied now: yes when they are few or the user confirmed (a confirmation serves
    // once); otherwise the pause is kept and reported (once per pause).
    [[nodiscard]] bool admit(int deletions, int known);
    // The user agreed to the paused deletion: the next look at the cloud folder applies it.
    void confirm();
    [[nodiscard]] std::optional<Pause> paused() const;

private:
    mutable QMutex mutex_;
    Report report_;
    std::optional<Pause> paused_;
    bool confirmed_ = false;
};
