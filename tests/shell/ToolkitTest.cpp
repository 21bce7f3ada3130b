/*
 * Exercises the toolkit widgets and helpers one test at a time: input blocking and painting of
 * TextureView, font fitting, text and colour setters, nine-slice drawing, translation of views and
 * menus, pasteboard lists and the reset of defaults. The widgets are real, and results are read
 * back from event counters, rendered pixels or getters. ToolkitTest adds clickAt() to the shell
 * fixture, which the masking test pairs with InputCounter to see which widget a click reached.
 */
#include "ShellFixture.h"

#include "shell/toolkit/ButtonAppearance.h"
#include "shell/toolkit/CenteredTextLabel.h"
#include "shell/toolkit/PasteboardUtil.h"
#include "shell/toolkit/TextFieldAppearance.h"
#include "shell/toolkit/TextureView.h"
#include "shell/toolkit/UserDefaultsUtil.h"
#include "shell/toolkit/XKImage.h"
#include "shell/translation/MenuTranslation.h"
#include "shell/translation/ViewTranslation.h"

#include "platform/UserDefaults.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

class ToolkitTest : public ShellFixture {
protected:
    // A click where the window system would deliver it: to the widget under the point.
    static void clickAt(QWidget& root, const QPoint& at) {
        // childAt() gives the deepest visible child, so a click on a nested widget goes to that
        // widget first and the mask has to stop it there. With no child under the point, the root
        // takes the click. mapFrom() turns the point into the target's own coordinates.
        QWidget* target = root.childAt(at);
        if (!target)
            target = &root;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&root, at));
    }
};

// Counts the input a widget receives.
class InputCounter : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;
    int keys = 0;
    int menus = 0;

protected:
    // None of the three handlers calls the base class, so the event stays accepted and does not
    // travel on to the parent; each count is input for this widget alone.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void keyPressEvent(QKeyEvent*) override { ++keys; }
    void contextMenuEvent(QContextMenuEvent*) override { ++menus; }
};

TEST_F(ToolkitTest, TextureViewSwallowsClicksKeysAndMenusWhileDisabled) {
    InputCounter beneath;
    beneath.resize(200, 200);
    auto* child = new InputCounter(&beneath);
    child->setGeometry(0, 0, 200, 200);
    child->setFocusPolicy(Qt::StrongFocus);
    // Created after child, so it lies above it, and it covers only the left half: x from 0 to 99
    // is masked and 100 to 199 stays open.
    auto* mask = new TextureView(&beneath);
    mask->setGeometry(0, 0, 100, 200);
    auto* onMask = new InputCounter(mask);
    onMask->setGeometry(10, 10, 50, 50);
    onMask->setFocusPolicy(Qt::StrongFocus);
    mask->setDisableUserInteraction(true);
    beneath.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&beneath));

    clickAt(beneath, QPoint(50, 100)); // on the mask
    clickAt(beneath, QPoint(20, 20));  // on the mask's own child
    // Sent straight to the mask's child, past any hit testing, so lying on top is not enough: the
    // mask must catch events addressed to its descendants.
    QTest::keyClick(onMask, Qt::Key_A);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), onMask->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(onMask, &menu);
    EXPECT_EQ(child->presses + onMask->presses, 0);
    EXPECT_EQ(onMask->keys + onMask->menus + child->menus, 0);

    clickAt(beneath, QPoint(150, 100)); // outside the mask
    EXPECT_EQ(child->presses, 1);

    mask->setDisableUserInteraction(false);
    clickAt(beneath, QPoint(20, 20));
    QTest::keyClick(onMask, Qt::Key_A);
    EXPECT_EQ(onMask->presses, 1);
    EXPECT_EQ(onMask->keys, 1);
}

TEST_F(ToolkitTest, TextureViewPaintsByItsType) {
    auto paint = [](TextureView& view) {
        view.resize(40, 20);
        QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        // DrawChildren without DrawWindowBackground keeps the widget's own background out of the
        // image, so a pixel stays white unless the view paints over it.
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    TextureView view;
    EXPECT_EQ(paint(view).pixelColor(20, 10), QColor(Qt::white)); // never configured: nothing painted
    view.setBackground(Qt::red);
    EXPECT_EQ(paint(view).pixelColor(20, 10), QColor(Qt::red));
    view.setIsTransparent(true);
    EXPECT_EQ(paint(view).pixelColor(20, 10), QColor(Qt::white));
    view.setGradientWithStartingColor(Qt::black, Qt::blue, 0); // transparency hides only a plain colour
    const QImage gradient = paint(view);
    EXPECT_LT(gradient.pixelColor(1, 10).blue(), gradient.pixelColor(38, 10).blue());
    view.setIsTransparent(false);
    // The plain colour was set to red earlier and is still remembered under the gradient. Only a
    // different colour, such as the green that follows, switches the type back to plain.
    view.setBackground(Qt::red); // the same colour: the gradient stays
    EXPECT_EQ(view.backgroundType(), TextureView::LinearGradient);
    view.setBackground(Qt::green);
    EXPECT_EQ(view.backgroundType(), TextureView::Plain);
    view.setBackgroundType(7); // unknown types paint as plain
    EXPECT_EQ(paint(view).pixelColor(20, 10), QColor(Qt::green));
}

TEST_F(ToolkitTest, FittedFontSizeFollowsTheCardFieldRules) {
    // A stand-in measure: each character half as wide as the point size (whole points), a line as tall as it.
    const TextFieldAppearance::Measure measure = [](const QString& text, const QFont& font) {
        // The product is cut to whole pixels, which decides the shrinking case: ten characters at
        // 16.1 measure 80.5, cut to 80, and fit a width of 80, while 16.2 gives 81 and does not.
        const double size = font.pointSizeF();
        return QSize(int(text.size() * size * 0.5), qCeil(size));
    };
    // Height and width both limit the size, within 12 to 30. Four characters at 20 are exactly 40
    // wide. The 32-character text would still be 192 wide at 12, far over 60, so the width is
    // given up and the height of 25 decides.
    const struct {
        QString text;
        QSize frame;
        double current;
        double expected;
    } cases[] = {
        {QString(), {200, 40}, 13, 30.0},                   // empty: 30 fits the height
        {QString(), {200, 20}, 13, 20.0},                   // empty: the largest size that fits the height
        {QString(), {200, 5}, 13, 12.0},                    // never below 12
        {QStringLiteral("abcd"), {1000, 100}, 13, 30.0},    // short text grows to at most 30
        {QStringLiteral("abcd"), {40, 100}, 13, 20.0},      // ... or until it reaches the width
        {QStringLiteral("abcdefghij"), {80, 40}, 20, 16.1}, // too wide: shrinks until it fits
        {QStringLiteral("a very long text that never fits"), {60, 25}, 20, 25.0}, // cut: fits the height only
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(TextFieldAppearance::fittedFontSize(c.text, c.frame, c.current, measure), c.expected)
            << c.text.toStdString() << " in " << c.frame.width() << "x" << c.frame.height();
    }
}

// A null QString must empty the text rather than leave "old" in place.
TEST_F(ToolkitTest, TextsAndMarksAreNilSafe) {
    QLabel label(QStringLiteral("old"));
    TextFieldAppearance::setTextValue(&label, QString());
    EXPECT_EQ(label.text(), QString(""));
    QPushButton button(QStringLiteral("old"));
    ButtonAppearance::setTextValue(&button, QString());
    EXPECT_TRUE(button.text().isEmpty());
    // Bold is set first so that the later check shows the colour change leaving the font alone.
    QFont bold = button.font();
    bold.setBold(true);
    button.setFont(bold);
    ButtonAppearance::setButtonTitleColor(&button, Qt::red);
    EXPECT_TRUE(button.font().bold());
    EXPECT_EQ(button.palette().color(QPalette::ButtonText), QColor(Qt::red));

    QLabel mark;
    TextFieldAppearance::setTextFieldInValidateMode(&mark, true);
    EXPECT_EQ(mark.text(), QStringLiteral("\u2714"));
    EXPECT_EQ(mark.palette().color(QPalette::WindowText), QColor(17, 134, 17));
    TextFieldAppearance::setTextFieldInValidateMode(&mark, false);
    EXPECT_EQ(mark.text(), QStringLiteral("\u2717"));
    EXPECT_EQ(mark.palette().color(QPalette::WindowText), QColor(180, 0, 0));

    QLineEdit field;
    EXPECT_FALSE(TextFieldAppearance::needBackgroundForEditMode(&field, false));
    EXPECT_TRUE(TextFieldAppearance::needBackgroundForEditMode(&field, true));
    EXPECT_EQ(TextFieldAppearance::colorForTextEditMode(&field, false, true), QColor(Qt::white));
    // The setting acts outside edit mode too: the same calls as before now ask for a background
    // and turn the text from white to black, which stays readable on the white fill.
    TextFieldAppearance::setConfig(&field, {{"backgroundFieldType", "whiteBackground"}});
    EXPECT_TRUE(TextFieldAppearance::needBackgroundForEditMode(&field, false));
    EXPECT_EQ(TextFieldAppearance::colorForTextEditMode(&field, false, true), QColor(Qt::black));
    EXPECT_EQ(TextFieldAppearance::colorForBackgroundForEditMode(&field, false), QColor(Qt::white));
}

TEST_F(ToolkitTest, CenteredLabelCentresSingleLinesAndWhenAsked) {
    CenteredTextLabel label;
    EXPECT_TRUE(label.alignment() & Qt::AlignVCenter); // one clipped line
    label.setWrapping(true);
    EXPECT_TRUE(label.alignment() & Qt::AlignTop);
    label.setNeedVerticalCenter(true);
    EXPECT_TRUE(label.alignment() & Qt::AlignVCenter);
    // The title keeps its size and only its top moves: a text height of 20 in a cell of 40 leaves
    // 10 above it, so the top goes from 10 to 20.
    EXPECT_EQ(CenteredTextLabel::centredTitleRect(QRect(0, 10, 100, 40), QRect(2, 10, 96, 40), 20),
              QRect(2, 20, 96, 40));
}

TEST_F(ToolkitTest, NineSliceCutsAndCachesPerSize) {
    QImage source(30, 20, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::blue);
    // Without insets the whole picture is the centre slice, index 4, and the eight around it are
    // null.
    XKImage none(source, XKEdgeInsets{});
    const QList<QImage> whole = none.sliceImages();
    ASSERT_EQ(whole.size(), 9);
    EXPECT_EQ(whole.at(4).size(), QSize(30, 20));
    for (int i : {0, 1, 2, 3, 5, 6, 7, 8})
        EXPECT_TRUE(whole.at(i).isNull()) << i;

    // The left cap of 20 is taken for the right side too, so nothing is left for the middle
    // column, while the corner is still cut at its full size.
    XKImage tooWide = XKImage::stretchableImageWithLeftCapWidth(source, 20, 5);
    const QList<QImage> slices = tooWide.sliceImages();
    EXPECT_EQ(slices.at(0).size(), QSize(20, 5));
    EXPECT_TRUE(slices.at(1).isNull()); // 30 - 20 - 20 < 0
    EXPECT_TRUE(slices.at(4).isNull());

    XKImage frame = XKImage::stretchableImageWithEdgeInsets(source, XKEdgeInsets{4, 4, 4, 4});
    QImage target(200, 100, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::white);
    QPainter painter(&target);
    frame.draw(painter, QRectF(0, 0, 80, 40));
    // This copy shares its data with the cache, so an equal key after the next draw means the
    // picture was reused and not built again.
    const QImage first = frame.cachedImage();
    frame.draw(painter, QRectF(100, 50, 80, 40)); // same size elsewhere: the same picture
    EXPECT_EQ(frame.cachedImage().cacheKey(), first.cacheKey());
    frame.draw(painter, QRectF(0, 50, 60, 40));
    EXPECT_EQ(frame.cachedImageSize(), QSize(60, 40));
    painter.end();
    EXPECT_EQ(target.pixelColor(40, 20), QColor(Qt::blue));
}

TEST_F(ToolkitTest, TranslationWalksEveryTextAndFallsBackToTheMainTable) {
    // "Wrong Passcode" is in the workflow table, "Cancel" only in the main one, "Zebra" in none.
    QWidget root;
    auto* title = new QLabel(QStringLiteral("Wrong Passcode"), &root);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &root);
    auto* unknown = new QLabel(QStringLiteral("Zebra"), &root);
    auto* field = new QLineEdit(&root);
    auto* tabs = new QTabWidget(&root);
    // Goes on the second tab, which is not made current, so its label is reached only if the walk
    // covers hidden widgets as well.
    auto* hiddenPage = new QWidget;
    auto* hiddenLabel = new QLabel(QStringLiteral("Try again"), hiddenPage);
    tabs->addTab(new QWidget, QStringLiteral("Zebra"));
    tabs->addTab(hiddenPage, QStringLiteral("Try again"));

    ViewTranslation::translateViewWithTable(&root, QStringLiteral("PasswordWorkflow"));
    EXPECT_EQ(title->text(), LocaleManager::translate(QStringLiteral("Wrong Passcode"), "PasswordWorkflow"));
    EXPECT_EQ(cancel->text(), LocaleManager::translate(QStringLiteral("Cancel")));
    EXPECT_EQ(unknown->text(), QStringLiteral("Zebra"));
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(field->placeholderText().isEmpty());
    EXPECT_EQ(hiddenLabel->text(), LocaleManager::translate(QStringLiteral("Try again"), "PasswordWorkflow"));

    QMenu menu(QStringLiteral("Zebra"));
    QMenu* sub = menu.addMenu(QStringLiteral("Cancel"));
    QAction* deep = sub->addAction(QStringLiteral("Zebra"));
    MenuTranslation::translateMenu(&menu);
    EXPECT_EQ(sub->title(), LocaleManager::translate(QStringLiteral("Cancel")));
    EXPECT_EQ(deep->text(), QStringLiteral("Zebra"));
}

TEST_F(ToolkitTest, PasteboardHoldsOneListPerTypeInTheObjectsOrder) {
    QMimeData data;
    // Each object is a function that gives its value for a type. It captures i by value because it
    // runs after the loop has ended.
    QList<PasteboardUtil::PropertyListForType> objects;
    for (int i = 0; i < 3; ++i)
        objects << [i](const QString& type) { return QVariant(QStringLiteral("%1-%2").arg(type).arg(i)); };
    PasteboardUtil::declareTypes(&data, {QStringLiteral("application/x-a"), QStringLiteral("application/x-b")},
                                 objects);
    EXPECT_EQ(PasteboardUtil::propertyListForType(&data, "application/x-a"),
              (QVariantList{"application/x-a-0", "application/x-a-1", "application/x-a-2"}));
    EXPECT_EQ(PasteboardUtil::propertyListForType(&data, "application/x-b").size(), 3);
}

TEST_F(ToolkitTest, ResetDefaultsLeavesEveryReaderOnItsDefault) {
    UserDefaults& defaults = UserDefaults::sharedInstance();
    ASSERT_TRUE(defaults.setValue(QStringLiteral("flag"), false));
    ASSERT_TRUE(defaults.setValue(QStringLiteral("text"), QStringLiteral("x")));
    // A stored false must win over the caller's true; only a missing key gives the fallback, which
    // is what the same call returns after the reset.
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("flag"), true)); // a stored NO stays NO
    EXPECT_TRUE(UserDefaultsUtil::resetDefaultValue());
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("flag"), true));
    EXPECT_FALSE(defaults.contains(QStringLiteral("text")));
    // The last check asks a newly fetched instance, so the reset must hold beyond the object it
    // was called on; defaults is not used after this point.
    UserDefaults::resetSharedInstance();
    EXPECT_FALSE(UserDefaults::sharedInstance().contains(QStringLiteral("text")));
}

} // namespace
