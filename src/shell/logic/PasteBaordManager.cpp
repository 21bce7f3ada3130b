/*
 * Puts text on the pasteboard and later removes it, provided it is still there. A salted hash of
 * the last text set serves to recognise it. Leaving the application starts a timer, returning
 * stops it, and quitting clears without waiting. The delay and the on/off switch live in the user
 * defaults, and the option tables translate between them and the rows of a settings screen.
 */
#include "shell/logic/PasteBaordManager.h"

#include "shell/logic/PasteboardPort.h"
#include "shell/logic/SystemPasteboard.h"

#include "platform/AppActivity.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"
#include "store/resources/LocaleManager.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <cmath>

const QString PasteBaordManager::kClearOptionKey = QStringLiteral("isClearPasswordOptionActivated");
const QString PasteBaordManager::kClearingPeriodKey = QStringLiteral("clearingPeriodInSecond");
const QString PasteBaordManager::kSharingPeriodKey = QStringLiteral("sharingAvailable");
const QString PasteBaordManager::kNoticeText = QStringLiteral(
    "Pasteboard content has been secured by quiVern. You can change this in File > Preferences > Advanced "
    "Security.");

namespace {

SharedInstance<PasteBaordManager>& shared() {
    // Built on first use, which avoids depending on the initialisation order of other statics.
    static SharedInstance<PasteBaordManager> instance;
    return instance;
}

// A delay stored by an older version as 360 or 960 seconds reads as the five- and fifteen-minute rows.
qint64 normalisedPeriod(qint64 seconds) {
    if (seconds == 360)
        return 300;
    if (seconds == 960)
        return 900;
    return seconds;
}

} // namespace

PasteBaordManager::PasteBaordManager()
    : PasteBaordManager(std::make_shared<SystemPasteboard>(), AppActivity::shared(), Clock::shared()) {}

PasteBaordManager::PasteBaordManager(std::shared_ptr<PasteboardPort> pasteboard, std::shared_ptr<AppActivity> activity,
                                     std::shared_ptr<Clock> clock)
    : pasteboard_(std::move(pasteboard)), activity_(std::move(activity)), clock_(std::move(clock)) {
    // 16 random bytes, filled as four 32-bit words; the two numbers must change together. Each
    // manager has its own salt, so fingerprints from different managers cannot be compared.
    salt_.resize(16);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt_.data()), 4);
    // Without an activity object nothing starts the timer or clears at exit; the methods still
    // work when called directly.
    if (activity_) {
        connect(activity_.get(), &AppActivity::becameActive, this, &PasteBaordManager::becameActive);
        connect(activity_.get(), &AppActivity::resignedActive, this, &PasteBaordManager::resignedActive);
        connect(activity_.get(), &AppActivity::willTerminate, this, &PasteBaordManager::willTerminate);
    }
}

PasteBaordManager::~PasteBaordManager() {
    // Only the pending timer goes; the pasteboard content stays.
    stopTimer();
}

PasteBaordManager& PasteBaordManager::sharedInstance() {
    return shared().get();
}

void PasteBaordManager::setSharedInstance(std::unique_ptr<PasteBaordManager> manager) {
    shared().set(std::move(manager));
}

// Lets the manager recognise its text later without keeping a readable copy of it.
QByteArray PasteBaordManager::fingerprint(const QString& text) const {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(salt_);
    hash.addData(text.toUtf8());
    return hash.result();
}

void PasteBaordManager::setContentIntoPasteBoard(const QString& text) {
    if (!pasteboard_)
        return;
    pasteboard_->setText(text, true);
    // Only the latest text is remembered; a new one replaces the earlier fingerprint.
    ownFingerprint_ = fingerprint(text);
}

QString PasteBaordManager::currentContent() const {
    return pasteboard_ ? pasteboard_->text() : QString();
}

qint64 PasteBaordManager::pasteBoardCount() const {
    return pasteboard_ ? pasteboard_->changeCount() : 0;
}

bool PasteBaordManager::isCurrentPasteBoardContentFromQuiVern() const {
    // An empty fingerprint means there is nothing of ours to look for. The comparison is by
    // content, so the same text copied elsewhere also counts as ours.
    return !ownFingerprint_.isEmpty() && pasteboard_ && fingerprint(pasteboard_->text()) == ownFingerprint_;
}

void PasteBaordManager::clearPasteBoardContentIfAny() {
    // Anything the user has copied since is left alone. The second test also ensures that the
    // pasteboard exists for the calls below.
    if (!isClearPasswordOptionActivated() || !isCurrentPasteBoardContentFromQuiVern())
        return;
    clearPasteBoard();
    // The notice is no secret and no longer ours to clear.
    pasteboard_->setText(LocaleManager::translate(kNoticeText), false);
    // Without this, the same text copied again later from another place would still be taken for
    // ours and cleared.
    ownFingerprint_.clear();
}

// Clears whatever is there, without checking the option or the origin.
void PasteBaordManager::clearPasteBoard() {
    if (pasteboard_)
        pasteboard_->clear();
}

void PasteBaordManager::startTimer() {
    // At most one timer runs, and leaving again starts the full delay afresh.
    stopTimer();
    const double period = clearingPeriodInSecond();
    // A negative period means no timer. Zero is valid and schedules the clearing with no delay.
    if (period < 0 || !clock_)
        return;
    // Multiplied before the cast, so fractions of a second survive: 0.5 becomes 500 ms.
    timer_ = clock_->schedule(static_cast<qint64>(period * 1000), this, [this] {
        // The timer is spent, so stopTimer() must not cancel its id later. Zero stands for no
        // timer.
        timer_ = 0;
        // The option is tested again here, so switching it off while the timer runs keeps the
        // content.
        clearPasteBoardContentIfAny();
    });
}

void PasteBaordManager::stopTimer() {
    if (timer_ != 0 && clock_)
        clock_->cancel(timer_);
    timer_ = 0;
}

void PasteBaordManager::becameActive() {
    // Returning before the delay is over keeps the content available for pasting.
    stopTimer();
}

void PasteBaordManager::resignedActive() {
    if (isClearPasswordOptionActivated())
        startTimer();
}

void PasteBaordManager::willTerminate() {
    // The application will not be there when the delay ends, so the content is cleared now,
    // whatever period is set.
    stopTimer();
    clearPasteBoardContentIfAny();
}

bool PasteBaordManager::isClearPasswordOptionActivated() {
    // Clearing is on until the user decides otherwise.
    return UserDefaults::sharedInstance().boolForKey(kClearOptionKey, true);
}

void PasteBaordManager::setClearPasswordOptionActivated(bool on) {
    (void)UserDefaults::sharedInstance().setValue(kClearOptionKey, on);
}

double PasteBaordManager::clearingPeriodInSecond() {
    return UserDefaults::sharedInstance().doubleForKey(kClearingPeriodKey, 30.0);
}

void PasteBaordManager::setClearingPeriodInSecond(double seconds) {
    (void)UserDefaults::sharedInstance().setValue(kClearingPeriodKey, static_cast<qint32>(std::trunc(seconds)));
}

double PasteBaordManager::sharingPeriodInMinute() {
    // 1440 minutes, one day, when nothing is stored.
    return UserDefaults::sharedInstance().doubleForKey(kSharingPeriodKey, 1440.0);
}

void PasteBaordManager::setSharingPeriodInMinute(double minutes) {
    (void)UserDefaults::sharedInstance().setValue(kSharingPeriodKey, static_cast<qint32>(std::trunc(minutes)));
}

QList<PasteBaordManager::Duration> PasteBaordManager::clipBoardTimeDurationAvailable() {
    // The order matters: clearingPeriodIndex() and setClearingPeriodIndex() use positions in this
    // list as row numbers. Labels are left untranslated.
    return {{QStringLiteral("Immediately"), 0},  {QStringLiteral("30 Seconds"), 30},
            {QStringLiteral("2 Minutes"), 120},  {QStringLiteral("5 Minutes"), 300},
            {QStringLiteral("10 Minutes"), 600}, {QStringLiteral("15 Minutes"), 900}};
}

int PasteBaordManager::clearingPeriodIndex() {
    // A stored 360 becomes 300 and selects row 3. A value outside the table, such as 45, gives -1.
    const qint64 stored = normalisedPeriod(static_cast<qint64>(clearingPeriodInSecond()));
    const QList<Duration> table = clipBoardTimeDurationAvailable();
    for (int i = 0; i < table.size(); ++i) {
        if (table[i].seconds == stored)
            return i;
    }
    return -1;
}

void PasteBaordManager::setClearingPeriodIndex(int index) {
    const QList<Duration> table = clipBoardTimeDurationAvailable();
    // An index outside the table, including the -1 for no match, leaves the stored period as it
    // is.
    if (index >= 0 && index < table.size())
        setClearingPeriodInSecond(static_cast<double>(table[index].seconds));
}

QList<PasteBoardManagerItemIOS> PasteBaordManager::availableValuesForiOS() {
    QList<PasteBoardManagerItemIOS> options;
    options << PasteBoardManagerItemIOS::itemWithTile(QStringLiteral("Immediately"),
                                                      QStringLiteral("Clear the clipboard when I leave quiVern"),
                                                      QStringLiteral("Immediately"), true, 0);
    for (const Duration& duration : clipBoardTimeDurationAvailable()) {
        // The zero row was already added above with its own wording, so the list holds seven
        // options: Immediately, five delays and Never.
        if (duration.seconds <= 0)
            continue;
        // The template is translated before the duration is inserted, so each language can choose
        // where it stands.
        const QString summary = LocaleManager::translate(QStringLiteral("After %@"))
                                    .replace(QStringLiteral("%@"), LocaleManager::translate(duration.label));
        options << PasteBoardManagerItemIOS::itemWithTile(duration.label, QString(), summary, true, duration.seconds);
    }
    // Has the same period as Immediately; only the activation flag tells the two apart.
    options << PasteBoardManagerItemIOS::itemWithTile(QStringLiteral("Never"),
                                                      QStringLiteral("Warning: this is not a secure option"),
                                                      QStringLiteral("Never"), false, 0);
    return options;
}

std::optional<PasteBoardManagerItemIOS> PasteBaordManager::currentPasteBoardItemIOS() {
    const bool on = isClearPasswordOptionActivated();
    const double period = static_cast<double>(normalisedPeriod(static_cast<qint64>(clearingPeriodInSecond())));
    for (const PasteBoardManagerItemIOS& option : availableValuesForiOS()) {
        // Both values must match. Clearing switched off with 30 seconds still stored fits no
        // option, as Never carries 0.
        if (option.isActivated == on && option.clearingPeriod == period)
            return option;
    }
    return std::nullopt;
}

void PasteBaordManager::setCurrentPasteBoardItemIOS(const PasteBoardManagerItemIOS& item) {
    // Both settings are written, so choosing Never also replaces the earlier delay with 0, and
    // currentPasteBoardItemIOS() finds the same option again.
    setClearingPeriodInSecond(item.clearingPeriod);
    setClearPasswordOptionActivated(item.isActivated);
}
