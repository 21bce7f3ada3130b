#include "ShellFixture.h"

#include "shell/toolkit/SplitViewUtil.h"
#include "shell/toolkit/ViewControllerUtil.h"

#include <QLabel>
#include <QSplitter>
#include <QTest>

#include <optional>

namespace {

// A stacked two-pane splitter inside a host window, laid out and shown.
class SplitViewUtilTest : public ShellFixture {
protected:
    void SetUp() override {
        host_.resize(300, 400);
        split_ = new QSplitter(Qt::Vertical, &host_);
        split_->setGeometry(0, 0, 300, 400);
        split_->setHandleWidth(1);
        top_ = new QWidget(split_);
        bottom_ = new QWidget(split_);
        split_->addWidget(top_);
        split_->addWidget(bottom_);
        host_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host_));
        split_->setSizes({249, 150});
    }
    [[nodiscard]] int sizeOf(QWidget* pane) const { return split_->sizes().at(split_->indexOf(pane)); }

    QWidget host_;
    QSplitter* split_ = nullptr;
    QWidget* top_ = nullptr;
    QWidget* bottom_ = nullptr;
};

// Without animation everything is done when the call returns: the pane closes and hides, its size is remembered
// once per splitter, and reopening gives back the remembered size.
TEST_F(SplitViewUtilTest, CollapseAndReopenEndStates) {
    std::optional<bool> done;
    const auto record = [&done](bool finished) { done = finished; };

    SplitViewUtil::collapseSubView(split_, bottom_, false, record);
    EXPECT_EQ(done, true);
    EXPECT_TRUE(bottom_->isHidden());
    EXPECT_FALSE(SplitViewUtil::isOpen(split_));
    EXPECT_EQ(SplitViewUtil::lastPosition(split_), 150);

    // A second collapse is refused and changes nothing.
    done.reset();
    SplitViewUtil::setLastPosition(split_, 99);
    SplitViewUtil::collapseSubView(split_, bottom_, false, record);
    EXPECT_EQ(done, false);
    EXPECT_EQ(SplitViewUtil::lastPosition(split_), 99);
    SplitViewUtil::setLastPosition(split_, 150.6); // the fraction is cut off

    done.reset();
    SplitViewUtil::uncollapseSubview(split_, bottom_, false, record);
    EXPECT_EQ(done, true);
    EXPECT_FALSE(bottom_->isHidden());
    EXPECT_TRUE(SplitViewUtil::isOpen(split_));
    EXPECT_EQ(sizeOf(bottom_), 150);
    EXPECT_EQ(sizeOf(top_), 249);

    // Reopening an open pane is refused.
    done.reset();
    SplitViewUtil::uncollapseSubview(split_, bottom_, false, record);
    EXPECT_EQ(done, false);

    // One remembered size per splitter: the first pane reopens with the size the second had when it closed.
    SplitViewUtil::collapseSubView(split_, top_, false);
    EXPECT_EQ(SplitViewUtil::lastPosition(split_), 249);
    SplitViewUtil::collapseSubView(split_, bottom_, false);
    EXPECT_EQ(SplitViewUtil::lastPosition(split_), 399);
    EXPECT_EQ(SplitViewUtil::lastSplitPositionForView(split_, top_), 399);
}

// A size remembered in a taller splitter reopens inside this one; a splitter that never collapsed reopens a pane
// with no size. Animations switched off act as no animation.
TEST_F(SplitViewUtilTest, ReopenedSizesStayInsideTheSplitter) {
    struct Case {
        double remembered;
        bool firstPane;
        int expectedSize;
    };
    for (const Case& c : {Case{0, true, 0}, Case{120.9, true, 120}, Case{5000, true, 399}, Case{5000, false, 399},
                          Case{150, false, 150}}) {
        QWidget* pane = c.firstPane ? top_ : bottom_;
        split_->setSizes({200, 199});
        pane->hide();
        SplitViewUtil::setLastPosition(split_, c.remembered);
        std::optional<bool> done;
        SplitViewUtil::uncollapseSubview(split_, pane, true, [&done](bool finished) { done = finished; });
        EXPECT_EQ(done, true) << c.remembered;
        EXPECT_EQ(sizeOf(pane), c.expectedSize) << c.remembered << (c.firstPane ? " first" : " second");
        EXPECT_GE(sizeOf(c.firstPane ? bottom_ : top_), 0);
    }
}

// With animations on, a reopening asked for while the pane is still sliding shut wins: the closing reports that
// it was overtaken, the pane stays shown at its size, and the picture that slid is gone.
TEST_F(SplitViewUtilTest, AnOppositeRequestOvertakesASlide) {
    Motion::setEnabled(true);
    std::optional<bool> closed;
    std::optional<bool> opened;
    SplitViewUtil::collapseSubView(split_, bottom_, true, [&closed](bool finished) { closed = finished; });
    EXPECT_FALSE(closed.has_value());
    EXPECT_TRUE(host_.findChild<QLabel*>(QStringLiteral("splitSnapshot")));
    SplitViewUtil::uncollapseSubview(split_, bottom_, true, [&opened](bool finished) { opened = finished; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.has_value() && opened.has_value(); }, 3000));
    EXPECT_EQ(closed, false);
    EXPECT_EQ(opened, true);
    EXPECT_FALSE(bottom_->isHidden());
    EXPECT_EQ(sizeOf(bottom_), 150);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(host_.findChild<QLabel*>(QStringLiteral("splitSnapshot")), nullptr);

    // The first pane slides by resizing and ends where it was asked to.
    opened.reset();
    SplitViewUtil::collapseSubView(split_, top_, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return top_->isHidden(); }, 3000));
    SplitViewUtil::uncollapseSubview(split_, top_, true, [&opened](bool finished) { opened = finished; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.has_value(); }, 3000));
    EXPECT_EQ(opened, true);
    EXPECT_EQ(sizeOf(top_), 249);
}

// A child view covers its parent; each completion runs once, faded or not; dismissing hands the view back.
TEST_F(SplitViewUtilTest, ChildViewsFadeInAndOut) {
    for (bool motion : {false, true}) {
        Motion::setEnabled(motion);
        QWidget child;
        int shown = 0;
        int dismissed = 0;
        ViewControllerUtil::displayController(&host_, &child, true, [&shown] { ++shown; });
        EXPECT_EQ(child.parentWidget(), &host_);
        EXPECT_EQ(child.geometry(), host_.rect());
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown > 0; }, 3000)) << motion;
        ViewControllerUtil::dismissController(&host_, &child, true, [&dismissed] { ++dismissed; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return dismissed > 0; }, 3000)) << motion;
        QTest::qWait(motion ? 50 : 0);
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(dismissed, 1);
        EXPECT_EQ(child.parentWidget(), nullptr);
        EXPECT_TRUE(child.isHidden());
    }
}

} // namespace
