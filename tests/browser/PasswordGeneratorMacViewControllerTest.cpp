/*
 * Drives the password generator popover through its slider, text field and buttons. A slider
 * position is a length multiplied by kSliderScale, so the slider can stand between two whole
 * lengths while the stored length and the password use the integer part. The length outlives the
 * popover: it is stored through the shared generator manager, and the next popover opens with it.
 * The fixture therefore drops the shared manager around each test.
 */
#include "browser/popovers/PasswordGeneratorMacViewController.h"

#include "common/TestSupport.h"
#include "platform/UserDefaults.h"
#include "store/passcodes/PasswordCheckerManager.h"
#include "store/passcodes/PasswordGeneratorManager.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class PasswordGeneratorPopoverTest : public ::testing::Test {
protected:
    // home_ is already constructed here, so the manager a test goes on to use is first asked for
    // with that home in place.
    PasswordGeneratorPopoverTest() { PasswordGeneratorManager::setSharedInstance(nullptr); }
    ~PasswordGeneratorPopoverTest() override { PasswordGeneratorManager::setSharedInstance(nullptr); }

    static int storedLength() { return PasswordGeneratorManager::sharedInstance().currentPasswordGeneratorNbChar(); }
    // The cast truncates, so a product between two slider positions takes the lower one.
    static void setSlider(PasswordGeneratorMacViewController& popover, double length) {
        popover.passwordStrenghSlider()->setValue(int(length * PasswordGeneratorMacViewController::kSliderScale));
    }

    testsupport::ScopedHome home_;
};

TEST_F(PasswordGeneratorPopoverTest, SliderStepsStoreTheLengthOnlyWhenItsIntegerPartChanges) {
    // Has to come before the popover is built, because the popover takes its starting length when
    // it opens.
    PasswordGeneratorManager::sharedInstance().setCurrentPasswordGeneratorNbChar(12);
    PasswordGeneratorMacViewController popover;
    const struct {
        double slider;
        int length;
        bool regenerated;
    } steps[] = {
        {12.0, 12, false}, {12.2, 12, false}, {12.9, 12, false}, {13.0, 13, true},
        {13.5, 13, false}, {20.0, 20, true},  {5.0, 5, true},    {64.0, 64, true},
    };
    // Each step starts from the previous one: 12.9 still counts as 12, 13.0 crosses to 13 and
    // makes a new password, and 13.5 leaves that password alone.
    for (const auto& step : steps) {
        const QString before = popover.passwordField()->text();
        setSlider(popover, step.slider);
        EXPECT_EQ(storedLength(), step.length) << step.slider;
        EXPECT_EQ(popover.passwordField()->text().size(), step.length) << step.slider;
        // Each regenerating step also changes the length, so the texts are sure to differ however
        // the characters fall; in the other steps an equal text shows that nothing was generated.
        EXPECT_EQ(popover.passwordField()->text() != before, step.regenerated) << step.slider;
    }
}

TEST_F(PasswordGeneratorPopoverTest, OpensAtTheStoredLengthWithAtLeastFive) {
    for (const auto& [stored, expected] :
         {std::pair{QVariant(), 5}, std::pair{QVariant(3), 5}, std::pair{QVariant(16), 16}}) {
        // The row with nothing stored has to stay first, since no row removes the value written by
        // an earlier one.
        if (stored.isValid())
            UserDefaults::sharedInstance().setValue(QStringLiteral("PassGenNbChar"), stored);
        PasswordGeneratorMacViewController popover;
        EXPECT_EQ(popover.passwordStrenghSlider()->value() / PasswordGeneratorMacViewController::kSliderScale,
                  expected);
        EXPECT_EQ(popover.passwordField()->text().size(), expected);
    }
    // A length changed in one popover is where the next one starts.
    {
        // The inner scope destroys this popover before the next one opens, so 22 can only come
        // from the stored length, the integer part of 22.4.
        PasswordGeneratorMacViewController popover;
        setSlider(popover, 22.4);
    }
    PasswordGeneratorMacViewController reopened;
    EXPECT_EQ(reopened.passwordField()->text().size(), 22);
}

TEST_F(PasswordGeneratorPopoverTest, StrengthShownAndOkHandsOverExactlyWhatIsShown) {
    PasswordGeneratorMacViewController popover;
    const QString shown = popover.passwordField()->text();
    // The password is not known in advance, so the expected level is worked out from the text on
    // show.
    const int level = PasswordCheckerManager::securityLevelForPassword(shown);
    EXPECT_EQ(popover.level(), level);
    EXPECT_EQ(popover.passwordStrenghLabel()->text(), PasswordCheckerManager::securityLevelDescription(level));
    EXPECT_FALSE(popover.levelIndicator()->pixmap().isNull());

    QStringList chosen;
    int dismissed = 0;
    popover.setChosenHandler([&chosen](const QString& password) { chosen.append(password); });
    popover.setDismissHandler([&dismissed] { ++dismissed; });
    QTest::mouseClick(popover.findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
    EXPECT_EQ(chosen, QStringList{shown});
    QTest::mouseClick(popover.findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
    // The count covers both clicks, so OK followed by Cancel dismisses once in total.
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(chosen.size(), 1);
}

} // namespace
