/*
 * Drives the clipboard guard with an in-memory pasteboard and a clock moved by hand, so that waits
 * can be checked to the millisecond. A test copies through the guard, emits the activity signals
 * that start, cancel or skip the delay, advances the clock and reads the board back. Foreign
 * copies go straight to the board, past the guard. The switch and the delay are static settings
 * rather than state of one guard, so a test relying on the defaults needs them not to leak in from
 * the test before. The last test leaves the guard out and uses the real system clipboard.
 */
#include "ShellFixture.h"

#include "shell/logic/PasteBaordManager.h"
#include "shell/logic/PasteboardPort.h"
#include "shell/logic/SystemPasteboard.h"

#include "platform/AppActivity.h"
#include "platform/UserDefaults.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// A clipboard shared by "us" and "other applications".
class FakePasteboard : public PasteboardPort {
public:
    [[nodiscard]] QString text() const override { return text_; }
    void setText(const QString& text, bool secret) override {
        text_ = text;
        secret_ = secret;
        // Every write counts, even one with unchanged text, so a foreign copy of the same password
        // still shows as a change.
        ++count_;
    }
    void clear() override {
        text_.clear();
        secret_ = false;
        ++count_;
    }
    [[nodiscard]] qint64 changeCount() const override { return count_; }

    QString text_;
    bool secret_ = false;
    qint64 count_ = 0;
};

class PasteBaordManagerTest : public ShellFixture {
public:
    std::shared_ptr<FakePasteboard> board_ = std::make_shared<FakePasteboard>();
    std::shared_ptr<AppActivity> activity_ = std::make_shared<AppActivity>();
    // Must stay below the board and the activity object: members are built in declaration order,
    // and the guard is built from both.
    PasteBaordManager guard_{board_, activity_, clock_};

    void otherAppCopies(const QString& text) { board_->setText(text, false); }
};

TEST_F(PasteBaordManagerTest, ClearsOnlyItsOwnContentWhenTheDelayRunsOut) {
    const QString notice = PasteBaordManager::kNoticeText;
    struct Step {
        const char* name;
        bool switchOn;
        double period;
        std::function<void(PasteBaordManagerTest&)> afterLeaving; // between leaving and the delay's end
        qint64 waitMs;
        QString expected;
    };
    // The fourth step moves the change count but keeps the text, and the notice still appears, so
    // equal text is enough for the guard to treat the content as its own.
    const Step steps[] = {
        {"own copy, default delay", true, 30, nullptr, 30000, notice},
        {"one second early", true, 30, nullptr, 29999, QStringLiteral("S3cret!pass")},
        {"another application copies meanwhile", true, 30,
         [](PasteBaordManagerTest& t) { t.otherAppCopies(QStringLiteral("foreign")); }, 60000,
         QStringLiteral("foreign")},
        {"another application copies the very same text", true, 30,
         [](PasteBaordManagerTest& t) { t.otherAppCopies(QStringLiteral("S3cret!pass")); }, 30000, notice},
        {"coming back before the delay cancels", true, 30,
         [](PasteBaordManagerTest& t) { emit t.activity_->becameActive(); }, 120000, QStringLiteral("S3cret!pass")},
        {"Never", false, 0, nullptr, 600000, QStringLiteral("S3cret!pass")},
        {"Immediately", true, 0, nullptr, 0, notice},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        PasteBaordManager::setClearPasswordOptionActivated(step.switchOn);
        PasteBaordManager::setClearingPeriodInSecond(step.period);
        // Start each step from the active state, so that the later resignedActive is a real
        // departure.
        emit activity_->becameActive();
        guard_.setContentIntoPasteBoard(QStringLiteral("S3cret!pass"));
        EXPECT_TRUE(board_->secret_);
        EXPECT_TRUE(guard_.isCurrentPasteBoardContentFromQuiVern());
        emit activity_->resignedActive();
        if (step.afterLeaving)
            step.afterLeaving(*this);
        clock_->advance(step.waitMs);
        EXPECT_EQ(board_->text(), step.expected);
        if (step.expected == notice) {
            EXPECT_FALSE(board_->secret_);
            EXPECT_FALSE(guard_.isCurrentPasteBoardContentFromQuiVern()); // the notice is not taken for ours
        }
        // Returning cancels what is still pending, such as the last millisecond of the 29999 step;
        // the ten minutes that follow give any leftover timer time to fire before the next copy.
        emit activity_->becameActive();
        clock_->advance(600000);
    }
}

TEST_F(PasteBaordManagerTest, AnEarlierCopyIsClearedAfterALaterVisitWithoutCopying) {
    guard_.setContentIntoPasteBoard(QStringLiteral("pw"));
    emit activity_->resignedActive();
    clock_->advance(10000);
    emit activity_->becameActive(); // back early: nothing cleared yet
    EXPECT_EQ(board_->text(), QStringLiteral("pw"));
    emit activity_->resignedActive(); // leaving again starts a new full delay
    // This is 39999 ms after the first departure but only 29999 ms after the second: a delay
    // counted from the first would already have cleared the text.
    clock_->advance(29999);
    EXPECT_EQ(board_->text(), QStringLiteral("pw"));
    clock_->advance(1);
    EXPECT_EQ(board_->text(), PasteBaordManager::kNoticeText);
}

TEST_F(PasteBaordManagerTest, LeavingWithoutCopyingTouchesNothing) {
    otherAppCopies(QStringLiteral("someone else's"));
    // Taken after the foreign copy, so an equal count at the end rules out even a rewrite of the
    // same text.
    const qint64 before = board_->changeCount();
    emit activity_->resignedActive();
    clock_->advance(60000);
    emit activity_->willTerminate();
    EXPECT_EQ(board_->text(), QStringLiteral("someone else's"));
    EXPECT_EQ(board_->changeCount(), before);
}

TEST_F(PasteBaordManagerTest, QuitClearsAtOnceUnlessTheSwitchIsOff) {
    // The clock is not advanced in this test, so with a delay of 900 seconds the notice can come
    // only from the quit signal.
    PasteBaordManager::setClearingPeriodInSecond(900);
    guard_.setContentIntoPasteBoard(QStringLiteral("pw"));
    emit activity_->willTerminate();
    EXPECT_EQ(board_->text(), PasteBaordManager::kNoticeText);
    EXPECT_FALSE(guard_.isTimerPending());

    PasteBaordManager::setClearPasswordOptionActivated(false);
    guard_.setContentIntoPasteBoard(QStringLiteral("pw"));
    emit activity_->willTerminate();
    EXPECT_EQ(board_->text(), QStringLiteral("pw"));
}

TEST_F(PasteBaordManagerTest, OptionsAndSettings) {
    const QList<PasteBoardManagerItemIOS> options = PasteBaordManager::availableValuesForiOS();
    ASSERT_EQ(options.size(), 7);
    EXPECT_EQ(options.first().title, QStringLiteral("Immediately"));
    EXPECT_EQ(options.first().description, QStringLiteral("Clear the clipboard when I leave quiVern"));
    EXPECT_EQ(options[1].title, QStringLiteral("30 Seconds"));
    EXPECT_EQ(options[1].sumary, QStringLiteral("After 30 Seconds"));
    EXPECT_TRUE(options[1].description.isEmpty());
    EXPECT_EQ(options.last().title, QStringLiteral("Never"));
    EXPECT_FALSE(options.last().isActivated);

    // Defaults: on, 30 seconds.
    ASSERT_TRUE(PasteBaordManager::currentPasteBoardItemIOS().has_value());
    EXPECT_EQ(PasteBaordManager::currentPasteBoardItemIOS()->title, QStringLiteral("30 Seconds"));
    EXPECT_EQ(PasteBaordManager::clearingPeriodIndex(), 1);

    // Row to settings and back: row 4 stores on with 600 seconds, and reading those two values
    // must lead to the title of row 4 again.
    const struct {
        int option;
        bool on;
        double period;
    } choices[] = {{6, false, 0}, {0, true, 0}, {4, true, 600}};
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.option);
        PasteBaordManager::setCurrentPasteBoardItemIOS(options[choice.option]);
        EXPECT_EQ(PasteBaordManager::isClearPasswordOptionActivated(), choice.on);
        EXPECT_EQ(PasteBaordManager::clearingPeriodInSecond(), choice.period);
        ASSERT_TRUE(PasteBaordManager::currentPasteBoardItemIOS().has_value());
        EXPECT_EQ(PasteBaordManager::currentPasteBoardItemIOS()->title, options[choice.option].title);
    }

    // Whole seconds are stored; an older stored 960 reads as the fifteen-minute row; off with a delay is no option.
    PasteBaordManager::setClearingPeriodInSecond(45.9);
    // The fraction is cut off, not rounded up to 46, and 45 matches no row, hence the index -1
    // below.
    EXPECT_EQ(UserDefaults::sharedInstance().value(PasteBaordManager::kClearingPeriodKey).toLongLong(), 45);
    EXPECT_EQ(PasteBaordManager::clearingPeriodIndex(), -1);
    (void)UserDefaults::sharedInstance().setValue(PasteBaordManager::kClearingPeriodKey, 960);
    EXPECT_EQ(PasteBaordManager::clearingPeriodIndex(), 5);
    // The stored delay is still 960, while the Never row stands for off with 0, so this pair
    // matches no row.
    PasteBaordManager::setClearPasswordOptionActivated(false);
    EXPECT_FALSE(PasteBaordManager::currentPasteBoardItemIOS().has_value());
}

TEST_F(PasteBaordManagerTest, SystemClipboardCarriesTheSecretHint) {
    SystemPasteboard board;
    board.setText(QStringLiteral("S3cret!pass"), true);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), QStringLiteral("S3cret!pass"));
    EXPECT_EQ(data->data(SystemPasteboard::kSecretHintType), QByteArrayLiteral("secret"));
    board.setText(QStringLiteral("notice"), false);
    // Ask the clipboard for its data again, as the earlier pointer may not outlive the
    // replacement.
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat(SystemPasteboard::kSecretHintType));
    EXPECT_GE(board.changeCount(), 2);
    board.clear();
    EXPECT_TRUE(board.text().isEmpty());
}

} // namespace
