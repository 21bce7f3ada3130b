#include "DetailFixture.h"

#include "browser/detail/FieldActions.h"
#include "browser/detail/FieldViewController.h"
#include "browser/detail/FullSizeCardView.h"
#include "browser/detail/MacItemDetailCollectionController.h"
#include "browser/detail/SubItemViewPrototype.h"
#include "browser/popovers/DatePickerViewController.h"
#include "browser/popovers/PasswordGeneratorMacViewController.h"
#include "shell/RecordingPresenter.h"
#include "shell/logic/WindowManager.h"
#include "shell/services/PictureSearchServices.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

namespace {

using Actions = FieldActions::Actions;

// A picture search that hands back what the test chooses.
class FakePictureSearch : public PictureSearchServices {
public:
    bool isAvailable() const override { return true; }
    QWidget* makePictureSearch(const QString& searchText, Chosen chosen) override {
        startedWith = searchText;
        this->chosen = std::move(chosen);
        auto* view = new QWidget;
        view->setObjectName(QStringLiteral("pictureSearch"));
        return view;
    }
    QString startedWith;
    Chosen chosen;
};

// Remembers what the card would show in large type.
class RecordingCard : public FieldViewController::Delegate {
public:
    void copyFieldValue(const QString& value) override { copies << value; }
    void showFieldValueInLargeType(const QString& value) override { shown << value; }
    QStringList copies;
    QStringList shown;
};

class FieldActionsTest : public DetailFixture {
protected:
    void SetUp() override {
        DetailFixture::SetUp();
        WindowManager::setSharedInstance(std::make_unique<WindowManager>());
        WindowManager::sharedInstance().setPresenter(presenter_);
        card_.resize(392, 247);
        card_.show();
    }
    void TearDown() override {
        PictureSearchServices::setInstance(nullptr);
        WindowManager::setSharedInstance(nullptr);
        DetailFixture::TearDown();
    }

    // A main-card field of that kind, filled with `text`.
    std::unique_ptr<FieldViewController> field(const QString& type, bool editMode, const QString& text = {},
                                               const QString& name = QStringLiteral("Value")) {
        const QVariantMap entry{
            {QStringLiteral("fieldName"), name},
            {QStringLiteral("tag"), 1},
            {QStringLiteral("type"), type},
            {QStringLiteral("mainView"),
             QVariantMap{{QStringLiteral("frame"), QStringLiteral("{{20, 100}, {300, 30}}")}}},
        };
        std::unique_ptr<FieldViewController> made(
            FieldViewController::fieldWithStructureInfo(entry, false, editMode, QStringLiteral("Test"), &card_));
        made->setDelegate(&recorder_);
        made->setDataValueFromDictionary({{QStringLiteral("text"), text}}, {});
        return made;
    }

    [[nodiscard]] QObject* popover() const { return WindowManager::sharedInstance().popoverContent(); }

    std::shared_ptr<RecordingPresenter> presenter_ = std::make_shared<RecordingPresenter>();
    QWidget card_;
    RecordingCard recorder_;
};

// What each kind of field offers, by mode and card, and the views that offer it: the key button, the transparent
// date button and the clickable picture exist exactly where the table says so. The picture search stays out of
// sight until a search is installed.
TEST_F(FieldActionsTest, EachKindOffersItsActions) {
    const Actions none;
    const Actions copy = FieldActions::Copy;
    const Actions copyShow = FieldActions::Copy | FieldActions::ShowInLargeType;
    struct Case {
        QString type;
        bool edit;
        bool mainCard;
        bool search;
        Actions expected;
    };
    const QList<Case> cases{
        {QStringLiteral("String"), false, true, false, copy},
        {QStringLiteral("Email"), false, true, false, copy},
        {QStringLiteral("Url"), false, true, false, copy},
        {QStringLiteral("Password"), false, true, false, copyShow},
        {QStringLiteral("Numeric Password"), false, true, false, copyShow},
        {QStringLiteral("Date"), false, true, false, copy},
        {QStringLiteral("Long String"), false, true, false, copy},
        {QStringLiteral("ImageButton"), false, true, true, none},
        {QStringLiteral("String"), true, true, false, none},
        {QStringLiteral("Numeric Password"), true, true, false, none},
        {QStringLiteral("Password"), true, true, false, FieldActions::PasswordGenerator},
        {QStringLiteral("Password"), true, false, false, none},
        {QStringLiteral("Date"), true, true, false, FieldActions::DatePicker},
        {QStringLiteral("Time"), true, true, false, FieldActions::DatePicker},
        {QStringLiteral("MonthYear"), true, true, false, FieldActions::DatePicker},
        {QStringLiteral("Date"), true, false, false, none},
        {QStringLiteral("Long String"), true, true, false, FieldActions::TypedLineBreaks},
        {QStringLiteral("ImageButton"), true, true, false, none},
        {QStringLiteral("ImageButton"), true, true, true, FieldActions::PictureSearch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 edit=%2 main=%3 search=%4")
                         .arg(c.type)
                         .arg(c.edit)
                         .arg(c.mainCard)
                         .arg(c.search)
                         .toStdString());
        EXPECT_EQ(FieldActions::actionsFor(c.type, c.edit, c.mainCard, c.search), c.expected);
        if (!c.mainCard)
            continue;
        std::shared_ptr<FakePictureSearch> search;
        if (c.search) {
            search = std::make_shared<FakePictureSearch>();
            PictureSearchServices::setInstance(search);
        }
        auto made = field(c.type, c.edit, QStringLiteral("x"));
        EXPECT_EQ(made->actions(), c.expected);
        EXPECT_EQ(made->actionButton() != nullptr, c.expected.testFlag(FieldActions::PasswordGenerator));
        EXPECT_EQ(made->datePickerButton() != nullptr, c.expected.testFlag(FieldActions::DatePicker));
        if (made->displayField()) {
            EXPECT_EQ(made->displayField()->isSecuredField(), c.expected.testFlag(FieldActions::ShowInLargeType));
        }
        if (made->pictureButton()) {
            // A picture hidden in view mode cannot be clicked; its action must open nothing either.
            if (made->pictureButton()->isHidden())
                made->iconButtonPressed(made->pictureButton());
            else
                QTest::mouseClick(made->pictureButton(), Qt::LeftButton);
            EXPECT_EQ(popover() != nullptr, c.expected.testFlag(FieldActions::PictureSearch));
        }
        WindowManager::sharedInstance().closePopover();
        PictureSearchServices::setInstance(nullptr);
    }
    EXPECT_EQ(FieldActions::datePickerXIB(QStringLiteral("MonthYear")), QStringLiteral("DatePickerViewMonthYear"));
    EXPECT_FALSE(FieldActions::datePickerXIB(QStringLiteral("String")));
}

// A masked value shows only its mask; the copy hands the real value to the card (which puts it through the
// clipboard guard) and the show button hands it over only for a masked field.
TEST_F(FieldActionsTest, MaskedValuesStayMaskedAndActionsUseTheRealValue) {
    struct Case {
        QString type;
        QString value;
        QString shown;
        bool canShow;
    };
    const QList<Case> cases{
        {QStringLiteral("Password"), QStringLiteral("S3cret!pass"), TextFieldWithContextualMenu::kPasswordMask, true},
        {QStringLiteral("Numeric Password"), QStringLiteral("4711"), TextFieldWithContextualMenu::kPinMask, true},
        {QStringLiteral("Email"), QStringLiteral("me@example.com"), QStringLiteral("me@example.com"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        recorder_ = {};
        auto made = field(c.type, false, c.value);
        TextFieldWithContextualMenu* shown = made->displayField();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->text(), c.shown);
        shown->updateContextualView(QPoint(shown->width() - 2, shown->height() / 2)); // right half: copy
        shown->buttonPressed();
        EXPECT_EQ(recorder_.copies, QStringList{c.value});
        shown->updateContextualView(QPoint(2, shown->height() / 2)); // left half: show, when masked
        shown->buttonPressed();
        EXPECT_EQ(recorder_.shown, c.canShow ? QStringList{c.value} : QStringList());
        EXPECT_EQ(recorder_.copies.size(), c.canShow ? 1 : 2);
        // The value is stored back as it was, never as its mask.
        EXPECT_EQ(made->storedValue(), c.value);
    }
}

// The generator's OK writes the password into the edited field and closes the popover; Cancel closes it and
// leaves the field alone. Leaving edit mode then saves the generated password in the item.
TEST_F(FieldActionsTest, GeneratorWritesIntoThePasswordBeingEdited) {
    MacItemDetailCollectionController panel(nullptr, activity_);
    panel.setItemIC(item_);
    ASSERT_TRUE(panel.setIsInEditMode(true));
    FieldViewController* password =
        panel.faceItems().first()->cardView()->fieldViewControllerForFieldName(passwordField());
    ASSERT_TRUE(password && password->actionButton() && password->lineEditor());

    password->actionButton()->click();
    auto* generator = qobject_cast<PasswordGeneratorMacViewController*>(popover());
    ASSERT_TRUE(generator);
    generator->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    EXPECT_EQ(popover(), nullptr);
    EXPECT_EQ(password->lineEditor()->text(), QStringLiteral("S3cret!pass"));

    password->actionButton()->click();
    generator = qobject_cast<PasswordGeneratorMacViewController*>(popover());
    ASSERT_TRUE(generator);
    const QString proposed = generator->passwordField()->text();
    ASSERT_FALSE(proposed.isEmpty());
    generator->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    EXPECT_EQ(popover(), nullptr);
    EXPECT_EQ(password->lineEditor()->text(), proposed);

    ASSERT_TRUE(panel.setIsInEditMode(false));
    EXPECT_EQ(commits_, 1);
    EXPECT_EQ(item_->getValueForFieldName(passwordField()).value_or(QString()), proposed);
}

// Each date kind opens its picker on a click in edit mode (never in view mode); every change shows at once in
// the field, the picker stays open, and the field stores what it shows in the universal form.
TEST_F(FieldActionsTest, DatePickerWritesEveryChangeIntoTheField) {
    auto viewed = field(QStringLiteral("Date"), false, QStringLiteral("2014-03-01T00:00:00"));
    EXPECT_FALSE(viewed->datePickerButton());
    viewed->datePickerPressed(viewed->valueView());
    EXPECT_EQ(popover(), nullptr);

    struct Case {
        QString type;
        std::function<void(DatePickerViewController*)> change;
        QString stored;
    };
    const QList<Case> cases{
        {QStringLiteral("Date"),
         [](DatePickerViewController* picker) { picker->datePicker()->setSelectedDate(QDate(2016, 3, 14)); },
         QStringLiteral("2016-03-14T00:00:00")},
        {QStringLiteral("Time"), [](DatePickerViewController* picker) { picker->timePicker()->setTime(QTime(14, 30)); },
         QStringLiteral("2001-01-01T14:30:00")},
        {QStringLiteral("MonthYear"),
         [](DatePickerViewController* picker) {
             picker->yearTF()->setValue(2016);
             picker->monthTF()->setValue(3);
         },
         QStringLiteral("2016-03-01T00:00:00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        auto edited = field(c.type, true, QStringLiteral("2014-01-05T09:15:00"));
        ASSERT_TRUE(edited->datePickerButton());
        QTest::mouseClick(edited->datePickerButton(), Qt::LeftButton);
        auto* picker = qobject_cast<DatePickerViewController*>(popover());
        ASSERT_TRUE(picker);
        c.change(picker);
        EXPECT_EQ(edited->storedValue(), c.stored);
        EXPECT_EQ(popover(), picker); // still open
        edited.reset();               // a field that goes takes its popover with it
        EXPECT_EQ(popover(), nullptr);
    }
}

// A picture chosen in the installed search becomes the field's picture with its address and comes back with the
// card's data; the popover closes.
TEST_F(FieldActionsTest, ChosenPictureComesBackWithItsAddress) {
    auto search = std::make_shared<FakePictureSearch>();
    PictureSearchServices::setInstance(search);
    auto picture = field(QStringLiteral("ImageButton"), true);
    EXPECT_TRUE(picture->toAdditionnalInfo().isEmpty());
    QTest::mouseClick(picture->pictureButton(), Qt::LeftButton);
    ASSERT_TRUE(popover());
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(Qt::red);
    search->chosen(image, QStringLiteral("https://pictures.example/bank.png"));
    EXPECT_EQ(popover(), nullptr);
    const QVariantMap info = picture->toAdditionnalInfo();
    EXPECT_EQ(info.value(QStringLiteral("iconURL")).toString(), QStringLiteral("https://pictures.example/bank.png"));
    EXPECT_EQ(info.value(QStringLiteral("iconImage")).value<QImage>(), image);
    EXPECT_FALSE(picture->pictureButton()->pixmap().isNull());
}

// In a long text Return and Tab are typed into the value; a one-line field follows its text with its font, a
// field that wraps ("Note2") keeps its font.
TEST_F(FieldActionsTest, TypingInLongTextsAndFontFitting) {
    card_.show();
    auto note = field(QStringLiteral("Long String"), true, QStringLiteral("first"));
    ASSERT_TRUE(note->textEditor());
    note->textEditor()->setFocus();
    note->textEditor()->moveCursor(QTextCursor::End);
    QTest::keyClick(note->textEditor(), Qt::Key_Return);
    QTest::keyClicks(note->textEditor(), QStringLiteral("second"));
    QTest::keyClick(note->textEditor(), Qt::Key_Tab);
    QTest::keyClicks(note->textEditor(), QStringLiteral("third"));
    EXPECT_EQ(note->storedValue(), QStringLiteral("first\nsecond\tthird"));

    struct Case {
        QString name;
        bool fits;
    };
    for (const Case& c : {Case{QStringLiteral("Login"), true}, Case{QStringLiteral("Note2"), false}}) {
        SCOPED_TRACE(c.name.toStdString());
        auto line = field(QStringLiteral("String"), true, QString(), c.name);
        ASSERT_TRUE(line->lineEditor());
        const double before = line->lineEditor()->font().pointSizeF();
        QTest::keyClicks(line->lineEditor(), QStringLiteral("a rather long text that cannot keep the first size"));
        EXPECT_EQ(line->lineEditor()->font().pointSizeF() != before, c.fits);
    }
}

} // namespace
