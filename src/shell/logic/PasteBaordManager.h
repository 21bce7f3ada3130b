#pragma once

#include "platform/Clock.h"
#include "shell/logic/PasteBoardManagerItemIOS.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class AppActivity;
class PasteboardPort;

// The clipboard guard. Secrets the application copies go through it; once the application stops being the
// active one it clears them after the chosen delay, and at once when the application quits, leaving a notice in
// their place. It only ever clears what it wrote itself: it keeps a salted hash of its last text and compares the
// clipboard with it, so whatever another application copied meanwhile is left alone.
class PasteBaordManager : public QObject {
    Q_OBJECT
public:
    // One row of the delay choices: the label shown and the seconds it stands for.
    struct Duration {
        QString label;
        qint64 seconds = 0;
    };

    static const QString kClearOptionKey;    // "isClearPasswordOptionActivated", default on
    static const QString kClearingPeriodKey; // "clearingPeriodInSecond", default 30
    static const QString kSharingPeriodKey;  // "sharingAvailable", in minutes, default 1440 (24 hours)
    static const QString kNoticeText;

    // Over the system clipboard, the shared AppActivity and the shared clock.
    PasteBaordManager();
    // The guard watches `activity`'s signals and times its clearing on `clock`.
    PasteBaordManager(std::shared_ptr<PasteboardPort> pasteboard, std::shared_ptr<AppActivity> activity,
                      std::shared_ptr<Clock> clock);
    ~PasteBaordManager() override;

    // Built on first use with the plain constructor.
    static PasteBaordManager& sharedInstance();
    // Replaces (or with nullptr drops) the shared guard: tests and the composition root.
    static void setSharedInstance(std::unique_ptr<PasteBaordManager> manager);

    // Puts `text` on the clipboard, marked as a secret, and remembers it as the guard's own content.
    void setContentIntoPasteBoard(const QString& text);
    [[nodiscard]] QString currentContent() const;
    [[nodiscard]] qint64 pasteBoardCount() const;
    // Whether the clipboard still holds exactly the text the guard wrote last.
    [[nodiscard]] bool isCurrentPasteBoardContentFromQuiVern() const;
    // Replaces the guard's own content by the notice when the switch is on; anything else stays.
    void clearPasteBoardContentIfAny();
    void clearPasteBoard();
    void startTimer();
    void stopTimer();
    [[nodiscard]] bool isTimerPending() const { return timer_ != 0; }

    [[nodiscard]] static bool isClearPasswordOptionActivated();
    static void setClearPasswordOptionActivated(bool on);
    [[nodiscard]] static double clearingPeriodInSecond();
    static void setClearingPeriodInSecond(double seconds);
    [[nodiscard]] static double sharingPeriodInMinute();
    static void setSharingPeriodInMinute(double minutes);

    // The delays offered in a pop-up (without "Never"), and the index of the stored one (-1 when it is none).
    [[nodiscard]] static QList<Duration> clipBoardTimeDurationAvailable();
    [[nodiscard]] static int clearingPeriodIndex();
    static void setClearingPeriodIndex(int index);

    // The seven choices offered as one list, the one matching the settings, and the choice of one.
    [[nodiscard]] static QList<PasteBoardManagerItemIOS> availableValuesForiOS();
    [[nodiscard]] static std::optional<PasteBoardManagerItemIOS> currentPasteBoardItemIOS();
    static void setCurrentPasteBoardItemIOS(const PasteBoardManagerItemIOS& item);

private:
    void becameActive();
    void resignedActive();
    void willTerminate();
    [[nodiscard]] QByteArray fingerprint(const QString& text) const;

    std::shared_ptr<PasteboardPort> pasteboard_;
    std::shared_ptr<AppActivity> activity_;
    std::shared_ptr<Clock> clock_;
    QByteArray salt_;
    QByteArray ownFingerprint_;
    Clock::TaskId timer_ = 0;
};
