/*
 * Checks what opening a link does to the clipboard and the browser, both replaced by functions
 * that append to one list. Sharing the list makes the order testable: the copy has to come before
 * the opening. The options live in the user defaults and take effect on the next call, so one
 * manager serves all cases.
 */
#include "ShellFixture.h"

#include "shell/logic/BrowserLinkManager.h"

#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

namespace {

// Records what would reach the clipboard and the browser, in order.
class BrowserLinkManagerTest : public ShellFixture {
protected:
    // The open function reports success, so a false from openURL comes from the address being
    // turned down and not from the browser.
    BrowserLinkManagerTest() {
        links_.setCopyFunction([this](const QString& text) { events_ << QStringLiteral("copy:") + text; });
        links_.setOpenFunction([this](const QUrl& url) {
            events_ << QStringLiteral("open:") + url.toString();
            return true;
        });
    }

    BrowserLinkManager links_;
    QStringList events_;
};

// Without a stored option nothing is copied. A missing choice counts as passCopy, row 1, while any
// other text copies the login: "other" copies "me" yet has no row and gives -1.
TEST_F(BrowserLinkManagerTest, CopyOptionAndFieldChoice) {
    struct Case {
        QVariant copyOption; // invalid: nothing stored
        QVariant choice;
        QStringList events;
        int shownIndex;
    };
    const Case cases[] = {
        {{}, {}, {"open:https://example.com/a"}, 1},
        {true, {}, {"copy:pw", "open:https://example.com/a"}, 1},
        {true, "passCopy", {"copy:pw", "open:https://example.com/a"}, 1},
        {true, "loginCopy", {"copy:me", "open:https://example.com/a"}, 0},
        {true, "other", {"copy:me", "open:https://example.com/a"}, -1},
        {false, "loginCopy", {"open:https://example.com/a"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice.toString().toStdString());
        ASSERT_TRUE(UserDefaults::sharedInstance().setValue("copyOption", c.copyOption));
        ASSERT_TRUE(UserDefaults::sharedInstance().setValue("copyOptionOnURLOpening", c.choice));
        events_.clear();
        EXPECT_TRUE(links_.openURL("https://example.com/a", "pw", "me"));
        EXPECT_EQ(events_, c.events);
        EXPECT_EQ(links_.copyOptionOnURLOpeningIndex(), c.shownIndex);
    }
    links_.setCopyOptionOnURLOpeningIndex(0);
    EXPECT_EQ(links_.copyOptionOnURLOpening(), "loginCopy");
    // Row 5 does not exist, so the stored choice stays as it was.
    links_.setCopyOptionOnURLOpeningIndex(5);
    EXPECT_EQ(links_.copyOptionOnURLOpening(), "loginCopy");
}

TEST_F(BrowserLinkManagerTest, OnlyWebAddressesOpenAndNothingIsCopiedForOthers) {
    // Copying is on so that a refused address which still reached the clipboard would leave an
    // event.
    links_.setIsCopyOptionActivated(true);
    const struct {
        const char* address;
        bool opens;
    } cases[] = {
        {"http://example.com", true},
        {"HTTPS://example.com/x?y=1", true},
        {"ftp://files.example.com/a", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"data:text/html,hi", false},
        {"smb://server/share", false},
        {"https://", false},
        {"example.com", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        events_.clear();
        EXPECT_EQ(links_.openURL(QString::fromUtf8(c.address), "pw", "me"), c.opens);
        EXPECT_EQ(events_.size(), c.opens ? 2 : 0);
    }
}

} // namespace
