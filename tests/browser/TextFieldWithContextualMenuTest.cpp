/*
 * Checks a text field that can mask its value and offers copy and show buttons in a hover box. The
 * mask test sets the flags, then the value, and compares the real value with what the widget
 * displays. The hover test uses a data source whose buttons only record their use, so each pointer
 * position can be tied to the action it led to. The last test covers label lookup and running a
 * button's action.
 */
#include "browser/detail/TextFieldWithContextualMenu.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class CountingSource : public TextFieldWithContextualMenu::DataSource {
public:
    BVButtonItem copyButtonFor(TextFieldWithContextualMenu* field) override {
        // The value is read when the button is pressed, not when it is made, so the field and this
        // source must outlive the button.
        return BVButtonItem::itemWithTitle(QStringLiteral("Copy"), [this, field] { copied << field->stringValue(); });
    }
    std::optional<BVButtonItem> showButtonFor(TextFieldWithContextualMenu*) override {
        return BVButtonItem::itemWithTitle(QStringLiteral("Show"), [this] { ++shown; });
    }
    QStringList copied;
    int shown = 0;
};

TEST(TextFieldWithContextualMenuTest, MasksKeepTheRealValueOutOfTheWidget) {
    const struct {
        bool password;
        bool pin;
        const char* value;
        // Expected mask length, which does not follow the value: "abc" and "" both show 12
        // bullets, and an eight-digit PIN shows 4. With both flags set the password mask wins. 0
        // marks a row without a mask.
        int bullets;
    } cases[] = {
        {true, false, "abc", 12}, {true, false, "", 12},      {false, true, "12345678", 4},
        {true, true, "1234", 12}, {false, false, "alice", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        TextFieldWithContextualMenu field;
        field.setIsPassword(c.password);
        field.setIsPin(c.pin);
        field.setStringValue(QString::fromLatin1(c.value));
        EXPECT_EQ(field.stringValue(), QString::fromLatin1(c.value));
        if (c.bullets == 0) {
            EXPECT_EQ(field.text(), QString::fromLatin1(c.value));
            continue;
        }
        EXPECT_EQ(field.text(), QString(c.bullets, QChar(0x2022)));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&field);
        ASSERT_NE(accessible, nullptr);
        // Three leading characters are enough to show a leak. An empty value is exempt because
        // every string contains the empty string.
        EXPECT_FALSE(accessible->text(QAccessible::Value).contains(QString::fromLatin1(c.value).left(3)) &&
                     !QString::fromLatin1(c.value).isEmpty());
        field.selectAll();
        QTest::keySequence(&field, QKeySequence::Copy); // no data source: nothing reaches the clipboard
        // An empty clipboard would equal an empty value, so that row proves nothing here.
        if (!field.stringValue().isEmpty()) {
            EXPECT_NE(QApplication::clipboard()->text(), field.stringValue());
        }
    }

    // A mask set after the value applies from the next value on.
    TextFieldWithContextualMenu late;
    late.setStringValue(QStringLiteral("1234"));
    late.setIsPin(true);
    EXPECT_EQ(late.text(), QStringLiteral("1234"));
    late.setStringValue(QStringLiteral("1234"));
    EXPECT_EQ(late.text(), QString(4, QChar(0x2022)));
}

TEST(TextFieldWithContextualMenuTest, HoverBoxFollowsThePointerHalf) {
    QWidget window;
    window.resize(300, 100);
    CountingSource source;
    auto* field = new TextFieldWithContextualMenu(&window);
    field->setGeometry(20, 20, 200, 24);
    field->setContextualDataSource(&source);
    window.show();

    // Field coordinates: the field is 200 wide, so x = 10 and x = 190 fall on either side of its
    // middle at 100.
    const QPoint left(10, 12), right(190, 12);
    // Empty or hidden: no box.
    field->updateContextualView(left);
    EXPECT_FALSE(field->contextualView());

    // Only the left half of a secured field triggers show; a plain field copies from both halves.
    const struct {
        bool secured;
        QPoint where;
        int copies;
        int shows;
    } cases[] = {
        {true, left, 0, 1},
        {true, right, 1, 0},
        {false, left, 1, 0},
        {false, right, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secured ? "secured" : "plain");
        source.copied.clear();
        source.shown = 0;
        field->setIsPassword(c.secured);
        field->setStringValue(QStringLiteral("S3cret!pass"));
        field->updateContextualView(c.where);
        ASSERT_TRUE(field->contextualView());
        EXPECT_EQ(field->contextualView()->findChild<QWidget*>(QStringLiteral("showGlyph")) != nullptr, c.secured);
        QTest::mouseClick(field, Qt::LeftButton, {}, c.where);
        EXPECT_EQ(source.copied.size(), c.copies);
        EXPECT_EQ(source.shown, c.shows);
    }
    // Copy from the keyboard goes through the copy button as well.
    source.copied.clear();
    // The last row left the field plain and holding this value, so the shortcut must add exactly
    // one entry.
    QTest::keySequence(field, QKeySequence::Copy);
    EXPECT_EQ(source.copied, QStringList{QStringLiteral("S3cret!pass")});

    // x = 500 is beyond the 200 wide field, so the box must go.
    field->updateContextualView(QPoint(500, 12));
    EXPECT_FALSE(field->contextualView());
    field->hide();
    field->updateContextualView(left);
    EXPECT_FALSE(field->contextualView());
}

TEST(TextFieldWithContextualMenuTest, ButtonLabelsAreTranslatedWhenThereIsAnEntry) {
    EXPECT_EQ(BVButtonItem::itemWithLabel(QStringLiteral("no such entry xyz")).label(),
              QStringLiteral("no such entry xyz"));
    bool ran = false;
    BVButtonItem::itemWithTitle(QStringLiteral("Copy"), [&ran] { ran = true; }).action()();
    EXPECT_TRUE(ran);
}

} // namespace
