/*
 * Checks the level and text that the logging macros pass to Qt's message handler. A guard object
 * swaps in a handler that appends to one shared list, and the tests compare its entries with a
 * function signature and line number worked out on the spot.
 */
#include "platform/Log.h"

#include <QList>
#include <QPair>

#include <gtest/gtest.h>

namespace {

QList<QPair<QtMsgType, QString>> captured;

void capture(QtMsgType type, const QMessageLogContext&, const QString& message) {
    captured.append({type, message});
}

class LogCapture {
public:
    // Qt returns the handler that was active before, and the destructor puts it back. The list
    // outlives the guard, so it is emptied here.
    LogCapture() : previous_(qInstallMessageHandler(capture)) { captured.clear(); }
    ~LogCapture() { qInstallMessageHandler(previous_); }

private:
    QtMessageHandler previous_;
};

} // namespace

struct LogTestVault {
    static int unlock(int attempts) {
        QV_LOG(QStringLiteral("attempt %1").arg(attempts));
        // Counts back to the logging line, so the two must stay adjacent.
        return __LINE__ - 1;
    }
};

TEST(Log, LineStartsWithTheOperationsFullNameAndLine) {
    LogCapture capture;
    const int line = LogTestVault::unlock(3);
    ASSERT_EQ(captured.size(), 1);
    EXPECT_EQ(captured[0].second, QStringLiteral("static int LogTestVault::unlock(int) [Line %1] attempt 3").arg(line));
}

TEST(Log, LevelsGoThroughQtsHandler) {
    LogCapture capture;
    // clang-format off
    QV_LOG(QStringLiteral("information")); const int infoLine = __LINE__;
    // The macro and __LINE__ must share one physical line to give the same number.
    QV_WARN(QStringLiteral("trouble")); const int warnLine = __LINE__;
    // clang-format on
    ASSERT_EQ(captured.size(), 2);
    const QString function = QString::fromLatin1(__PRETTY_FUNCTION__);
    EXPECT_EQ(captured[0].first, QtInfoMsg);
    EXPECT_EQ(captured[0].second, function + QStringLiteral(" [Line %1] information").arg(infoLine));
    EXPECT_EQ(captured[1].first, QtWarningMsg);
    EXPECT_EQ(captured[1].second, function + QStringLiteral(" [Line %1] trouble").arg(warnLine));
    // A spelled-out prefix, so the check does not rest on __PRETTY_FUNCTION__ alone.
    EXPECT_TRUE(captured[1].second.startsWith(QStringLiteral("virtual void Log_LevelsGoThroughQtsHandler_Test::")));
}
