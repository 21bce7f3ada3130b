/*
 * Exercises an ordering model against stored defaults, its change signal and its error reports.
 * The fixture puts a US/English locale manager and a recording shell in the process-wide slots,
 * and clears both when a test ends. Tests either write the defaults directly or go through the
 * model's setters, then read the result back from the same model object, so its getters have to
 * follow what is stored at the time of the call.
 */
#include "browser/list/OrderingModel.h"

#include "common/TestSupport.h"
#include "platform/UserDefaults.h"
#include "store/resources/LocaleManager.h"
#include "store/services/ShellServices.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Drops the title and keeps the message text, so a test can compare the whole list of reported
// errors, including how many there were.
class RecordingShell : public ShellServices {
public:
    void displayCriticalWithTitle(const QString&, const QString& message) override { messages.append(message); }
    QStringList messages;
};

class OrderingModelTest : public ::testing::Test {
protected:
    // Members are initialised before this body runs, so model_ is constructed before the locale
    // manager and the shell are installed; both are in place by the time a test calls the model.
    OrderingModelTest() {
        LocaleManager::setSharedManager(std::make_unique<LocaleManager>(QStringLiteral("US"), QStringLiteral("en")));
        ShellServices::setInstance(shell_);
    }
    // Runs before the members are destroyed, so the shared slots are cleared while shell_, model_
    // and home_ still exist.
    ~OrderingModelTest() override {
        ShellServices::setInstance(nullptr);
        LocaleManager::resetSharedManager();
    }
    static UserDefaults& defaults() { return UserDefaults::sharedInstance(); }

    // Declared before model_, so it is created ahead of the model and released after it.
    std::unique_ptr<testsupport::ScopedHome> home_ = std::make_unique<testsupport::ScopedHome>();
    std::shared_ptr<RecordingShell> shell_ = std::make_shared<RecordingShell>();
    OrderingModel model_;
};

// What is stored decides the key and direction; anything unknown reads as the user's order, ascending.
TEST_F(OrderingModelTest, StoredValuesAreReadSafely) {
    struct Case {
        QVariant storedKey; // invalid: nothing stored
        QVariant storedAscending;
        QString key;
        bool ascending;
    };
    const Case cases[] = {
        {{}, {}, "order", true},
        {QStringLiteral("bogus"), {}, "order", true},
        {QStringLiteral("Title"), false, "order", false}, // keys are matched exactly
        {QStringLiteral("title"), false, "title", false},
        {QStringLiteral("iCloudStatusIconString"), true, "iCloudStatusIconString", true},
    };
    // The rows share one model and one defaults store. Both keys are removed first, or a row with
    // an invalid variant would read the value left by the row before it.
    for (const Case& c : cases) {
        (void)defaults().removeObjectForKey(OrderingModel::OrderKey);
        (void)defaults().removeObjectForKey(OrderingModel::AscendingKey);
        if (c.storedKey.isValid()) {
            (void)defaults().setValue(OrderingModel::OrderKey, c.storedKey);
        }
        if (c.storedAscending.isValid()) {
            (void)defaults().setValue(OrderingModel::AscendingKey, c.storedAscending);
        }
        // Key and direction are judged separately: "Title" stored with false falls back to "order"
        // but stays descending.
        EXPECT_EQ(model_.key(), c.key) << c.storedKey.toString().toStdString();
        EXPECT_EQ(model_.isAscending(), c.ascending) << c.storedKey.toString().toStdString();
        EXPECT_EQ(model_.menuImageName(), c.ascending ? "go-up" : "go-down");
    }
}

TEST_F(OrderingModelTest, MenuPicksAreAnnouncedOnTheNextTurnAndAPickedItemStaysOn) {
    QSignalSpy announced(&model_, &OrderingModel::orderingChanged);
    model_.setOrderedBy(QStringLiteral("title"), true);
    model_.setOrderedBy(QStringLiteral("title"), false); // the same item clicked again switches it off
    EXPECT_EQ(announced.count(), 0);                     // nothing announced inside the menu's action
    // Waiting runs the event loop, which lets the deferred signal out; it returns as soon as the
    // signal arrives, or fails after a second.
    ASSERT_TRUE(announced.wait(1000));
    EXPECT_EQ(announced.count(), 1); // the two changes are announced once
    EXPECT_EQ(model_.key(), "title");
    EXPECT_TRUE(model_.isOrderedBy(QStringLiteral("title")));
    EXPECT_FALSE(model_.isOrderedBy(QStringLiteral("order")));
    EXPECT_EQ(model_.menuTitle(), QStringLiteral("Sort by Name \u25BE"));
    model_.setIsAscending(false);
    EXPECT_EQ(model_.menuTitle(), QStringLiteral("Sort by Name \u25BE")); // the mark does not follow the direction
}

TEST_F(OrderingModelTest, HeaderClicksOnUnknownKeysAreRefusedWithAnError) {
    EXPECT_TRUE(model_.setSortDescriptor(QStringLiteral("mainLogin"), false));
    EXPECT_EQ(model_.key(), "mainLogin");
    EXPECT_FALSE(model_.isAscending());
    // Asks for ascending while descending is stored, so a refusal that still wrote the direction
    // would show up in the checks below.
    EXPECT_FALSE(model_.setSortDescriptor(QStringLiteral("password"), true));
    // Exactly one message also proves that the accepted "mainLogin" call reported nothing.
    EXPECT_EQ(shell_->messages, QStringList{QStringLiteral("Not expected Sort Descriptor")});
    EXPECT_EQ(model_.key(), "mainLogin");
    EXPECT_FALSE(model_.isAscending());
    EXPECT_EQ(OrderingModel::descriptionForKey(QStringLiteral("nothing")), QStringLiteral("Sort by "));
}

} // namespace
