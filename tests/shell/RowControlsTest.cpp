#include "ShellFixture.h"

#include "shell/toolkit/AdvancedOutlineView.h"
#include "shell/toolkit/BadgeColors.h"
#include "shell/toolkit/CustomRecessButton.h"
#include "shell/toolkit/SyncImageView.h"

#include <QStandardItemModel>
#include <QTest>

namespace {

using RowControlsTest = ShellFixture;

// Records what the outline hands over.
class RecordingOutlineDelegate : public AdvancedOutlineViewDelegate {
public:
    bool allowDelete = false;
    bool takeRightKey = true;
    QStringList calls;

    void advancedOutlineViewDidUserDelete(AdvancedOutlineView*) override { calls << QStringLiteral("delete"); }
    bool advancedOutlineViewDidUserDeleteRightKeyPressed(QKeyEvent*) override {
        if (takeRightKey) {
            calls << QStringLiteral("right");
        }
        return takeRightKey;
    }
    bool shouldDelete() override { return allowDelete; }
    void copy(QObject*) override { calls << QStringLiteral("copy"); }
    void paste(QObject*) override { calls << QStringLiteral("paste"); }
};

// Delete, copy, paste and the right arrow reach the delegate; delete only while it allows deleting; a right arrow
// the delegate takes neither opens a row nor moves the selection, one it leaves does.
TEST_F(RowControlsTest, OutlineHandsKeysToItsDelegate) {
    QStandardItemModel model;
    auto* section = new QStandardItem(QStringLiteral("Section"));
    section->appendRow(new QStandardItem(QStringLiteral("Category")));
    model.appendRow(section);
    AdvancedOutlineView outline;
    outline.setModel(&model);
    outline.resize(200, 200);
    outline.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&outline));
    outline.setCurrentIndex(model.index(0, 0));

    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool allowDelete;
        bool takeRightKey;
        QStringList expected;
        bool expanded;
    };
    const Case cases[] = {
        {Qt::Key_Delete, Qt::NoModifier, false, true, {}, false},
        {Qt::Key_Delete, Qt::NoModifier, true, true, {QStringLiteral("delete")}, false},
        {Qt::Key_Backspace, Qt::NoModifier, true, true, {QStringLiteral("delete")}, false},
        {Qt::Key_C, Qt::ControlModifier, false, true, {QStringLiteral("copy")}, false},
        {Qt::Key_V, Qt::ControlModifier, false, true, {QStringLiteral("paste")}, false},
        {Qt::Key_Right, Qt::NoModifier, false, true, {QStringLiteral("right")}, false},
        {Qt::Key_Right, Qt::NoModifier, false, false, {}, true},
    };
    for (const Case& c : cases) {
        RecordingOutlineDelegate delegate;
        delegate.allowDelete = c.allowDelete;
        delegate.takeRightKey = c.takeRightKey;
        outline.setAdvancedDelegate(&delegate);
        outline.collapseAll();
        outline.setCurrentIndex(model.index(0, 0));
        EXPECT_EQ(outline.canDelete(), c.allowDelete);
        QTest::keyClick(&outline, Qt::Key(c.key), c.modifiers);
        EXPECT_EQ(delegate.calls, c.expected) << c.key;
        EXPECT_EQ(outline.isExpanded(model.index(0, 0)), c.expanded) << c.key;
        EXPECT_EQ(outline.currentIndex(), model.index(0, 0)) << c.key;
    }

    // Without a delegate nothing is deleted and the keys do what an outline does.
    outline.setAdvancedDelegate(nullptr);
    EXPECT_FALSE(outline.canDelete());
    outline.collapseAll();
    QTest::keyClick(&outline, Qt::Key_Right);
    EXPECT_TRUE(outline.isExpanded(model.index(0, 0)));
}

// The synchronisation picture follows the row: its name on a light row, "-selected" added on a selected one; a
// value that is no text keeps the name.
TEST_F(RowControlsTest, SyncImageFollowsTheRowStyle) {
    SyncImageView view;
    view.setObjectValue(QStringLiteral("iCloudSyncTag"));
    struct Case {
        BackgroundStyle style;
        QString shown;
    };
    for (const Case& c : {Case{BackgroundStyle::Light, QStringLiteral("iCloudSyncTag")},
                          Case{BackgroundStyle::Dark, QStringLiteral("iCloudSyncTag-selected")},
                          Case{BackgroundStyle::Raised, QStringLiteral("iCloudSyncTag")},
                          Case{BackgroundStyle::Lowered, QStringLiteral("iCloudSyncTag-selected")}}) {
        view.setBackgroundStyle(c.style);
        EXPECT_EQ(view.shownImageName(), c.shown);
    }
    view.setObjectValue(42);
    EXPECT_EQ(view.contextImage(), QStringLiteral("iCloudSyncTag"));
    view.setObjectValue(QVariant());
    EXPECT_TRUE(view.shownImageName().isEmpty());
    // A known picture is shown; a name without picture shows nothing rather than failing.
    view.setBackgroundStyle(BackgroundStyle::Light);
    view.setObjectValue(QStringLiteral("Warning"));
    EXPECT_FALSE(view.pixmap().isNull());
    view.setObjectValue(QStringLiteral("NoSuchPicture"));
    EXPECT_TRUE(view.pixmap().isNull());
}

// The recessed button's glyph is white on a selected row, black elsewhere, and shortened in the middle.
TEST_F(RowControlsTest, RecessButtonColourFollowsTheRow) {
    CustomRecessButton button;
    for (auto [style, colour] :
         {std::pair{BackgroundStyle::Light, QColor(Qt::black)}, std::pair{BackgroundStyle::Dark, QColor(Qt::white)},
          std::pair{BackgroundStyle::Raised, QColor(Qt::black)},
          std::pair{BackgroundStyle::Lowered, QColor(Qt::black)}}) {
        button.setBackgroundStyle(style);
        EXPECT_EQ(button.bckStyle(), style);
        EXPECT_EQ(button.attributedStringWithText(QStringLiteral("x"), style, 100).color, colour);
    }
    const QString longTitle = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    const QString fitted = button.attributedStringWithText(longTitle, BackgroundStyle::Light, 40).text;
    EXPECT_TRUE(fitted.contains(QChar(0x2026))) << fitted.toStdString();
    EXPECT_TRUE(fitted.startsWith(QLatin1Char('a'))) << fitted.toStdString();
    EXPECT_EQ(button.attributedStringWithText(longTitle, BackgroundStyle::Light, 2000).text, longTitle);
}

// Count badges: grey with white text on a plain or raised row, white with the focus colour on a selected one,
// white on white on a lowered one.
TEST(BadgeColorsTest, FollowTheRowBackground) {
    const QColor grey(167, 172, 182);
    const QColor focus = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
    const struct {
        BackgroundStyle style;
        QColor badge;
        QColor text;
    } cases[] = {{BackgroundStyle::Light, grey, Qt::white},
                 {BackgroundStyle::Dark, Qt::white, focus},
                 {BackgroundStyle::Raised, grey, Qt::white},
                 {BackgroundStyle::Lowered, Qt::white, Qt::white}};
    for (const auto& c : cases) {
        EXPECT_EQ(BadgeColors::backgroundColorForBackgroundStyle(c.style), c.badge) << int(c.style);
        EXPECT_EQ(BadgeColors::textColorForBackgroundStyle(c.style), c.text) << int(c.style);
    }
}

} // namespace
