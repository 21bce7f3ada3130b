/*
 * Runs the detail panel against a stored item and checks what it shows, when it writes and what it
 * leaves alone. The fixture's panel shows item_; tests type into the line editors of its cards,
 * then leave edit mode, post a notification or call the panel directly. The outcome is read from
 * three sides: the commit count, the values read back through a new controller, and the warnings
 * and copies recorded by the shell. Editors are used only after edit mode was entered, and a test
 * that counts several saves either resets the count or expects a running total.
 */
#include "DetailFixture.h"

#include "browser/backgrounds/CardBackgroundChooser.h"
#include "browser/backgrounds/CardBackgroundItem.h"
#include "browser/detail/FieldViewController.h"
#include "browser/detail/FullSizeCardView.h"
#include "browser/detail/MacItemDetailCollectionController.h"
#include "browser/detail/NoteAndMoreCardViewController.h"
#include "browser/detail/SubItemViewPrototype.h"
#include "shell/RecordingPresenter.h"
#include "shell/logic/WindowManager.h"
#include "shell/toolkit/HUDViewController.h"
#include "store/passcodes/AuthenticationManagement.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

namespace {

class MacItemDetailCollectionControllerTest : public DetailFixture {
public:
    // A fatal failure in the base set-up only returns from that function, so it is checked here
    // before the panel is built on item_ and activity_.
    void SetUp() override {
        DetailFixture::SetUp();
        if (HasFatalFailure())
            return;
        panel_ = std::make_unique<MacItemDetailCollectionController>(nullptr, activity_);
        panel_->resize(460, 700);
        panel_->setItemIC(item_);
    }

    // Looks the field up through the panel's current faces at every call, so tests need not hold a
    // pointer across a mode change. The main card is the first face, the note card the last.
    [[nodiscard]] FieldViewController* mainField(const QString& name) const {
        return panel_->faceItems().first()->cardView()->fieldViewControllerForFieldName(name);
    }
    [[nodiscard]] FullSizeCardView* noteCard() const { return panel_->faceItems().last()->cardView(); }
    // Reads through a controller newly made from the database item, not through item_ or the
    // panel, so that the answer does not come from what an editor still holds. A missing value
    // reads as an empty string.
    [[nodiscard]] QString stored(const QString& field) const {
        return ItemInterationController::ItemInterationControllerWithItem(item_->dbItem())
            ->getValueForFieldName(field)
            .value_or(QString());
    }

    std::unique_ptr<MacItemDetailCollectionController> panel_;
};

TEST_F(MacItemDetailCollectionControllerTest, ShowsTheFacesWithTheSecretMasked) {
    ASSERT_EQ(panel_->faceItems().size(), 2); // main card and note card
    EXPECT_EQ(panel_->titleText()->text(), QStringLiteral("Bank"));
    FieldViewController* password = mainField(passwordField());
    ASSERT_TRUE(password && password->displayField());
    // The mask has twelve bullets while the secret has eleven characters, so the visible text does
    // not give away the length. stringValue still returns the real secret.
    EXPECT_EQ(password->displayField()->text(), QString(12, QChar(0x2022)));
    EXPECT_EQ(password->displayField()->stringValue(), QStringLiteral("S3cret!pass"));
    ASSERT_TRUE(mainField(loginField()) && mainField(loginField())->displayField());
    EXPECT_EQ(mainField(loginField())->displayField()->text(), QStringLiteral("alice"));
    // An empty tool bar would let the loop below pass without checking a button.
    EXPECT_FALSE(panel_->mainInformationToolBar()->buttons().isEmpty());
    for (QToolButton* button : panel_->mainInformationToolBar()->buttons())
        EXPECT_FALSE(button->text().contains(QStringLiteral("S3cret!pass")));
}

// Which mode changes write the item: only those that leave something changed.
TEST_F(MacItemDetailCollectionControllerTest, LeavingEditModeCommitsOnlyWhatChanged) {
    // The cases run in this order on one panel and build on each other: "a field" stores "bob",
    // and only because of that does typing "x" and then "bob" count as no change.
    const struct {
        const char* name;
        std::function<void(MacItemDetailCollectionControllerTest&)> edit;
        int commits;
    } cases[] = {
        {"nothing", nullptr, 0},
        {"a field",
         [](MacItemDetailCollectionControllerTest& t) {
             t.mainField(t.loginField())->lineEditor()->setText(QStringLiteral("bob"));
         },
         1},
        {"the same value typed again",
         [](MacItemDetailCollectionControllerTest& t) {
             t.mainField(t.loginField())->lineEditor()->setText(QStringLiteral("x"));
             t.mainField(t.loginField())->lineEditor()->setText(QStringLiteral("bob"));
         },
         0},
        {"the title",
         [](MacItemDetailCollectionControllerTest& t) {
             t.panel_->titleInEditMode()->setText(QStringLiteral("My bank"));
         },
         1},
        {"the note card's tab",
         [](MacItemDetailCollectionControllerTest& t) {
             t.noteCard()->noteController()->setTab(NoteAndMoreCardViewController::kTabWeb);
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        commits_ = 0;
        ASSERT_TRUE(panel_->setIsInEditMode(true));
        // Entering edit mode must not write by itself; otherwise the count after leaving it would
        // prove nothing.
        EXPECT_EQ(commits_, 0);
        // The "nothing" case holds an empty std::function, and calling that would throw.
        if (c.edit)
            c.edit(*this);
        ASSERT_TRUE(panel_->setIsInEditMode(false));
        EXPECT_EQ(commits_, c.commits);
        EXPECT_FALSE(panel_->hasChanges());
    }
    // These values are what all five cases together left in the store, so a later case that undid
    // an earlier one would show up here.
    EXPECT_EQ(stored(loginField()), QStringLiteral("bob"));
    EXPECT_EQ(item_->title().value_or(QString()), QStringLiteral("My bank"));
    EXPECT_EQ(item_->tabSelected().value_or(QString()), QStringLiteral("tabWeb"));
    EXPECT_EQ(noteCard()->noteController()->selectedTab(), QStringLiteral("tabWeb"));
    EXPECT_TRUE(shell_->warnings.isEmpty());
}

TEST_F(MacItemDetailCollectionControllerTest, EditsAreSavedWhenTheDoorClosesAndAtQuitNotByTheDestructor) {
    // The panel stays in edit mode throughout, and commits_ is not reset: the expected 1, 2 and 3
    // are a running total, one for each save.
    ASSERT_TRUE(panel_->setIsInEditMode(true));
    mainField(loginField())->lineEditor()->setText(QStringLiteral("carol"));
    NotificationCenter::defaultCenter().post(QStringLiteral("deleselectAll")); // the door starts closing
    EXPECT_EQ(commits_, 1);
    EXPECT_EQ(stored(loginField()), QStringLiteral("carol"));

    mainField(loginField())->lineEditor()->setText(QStringLiteral("dave"));
    emit activity_->willTerminate();
    EXPECT_EQ(commits_, 2);
    EXPECT_EQ(stored(loginField()), QStringLiteral("dave"));

    // The owner saves before it drops a panel in edit mode.
    mainField(loginField())->lineEditor()->setText(QStringLiteral("erin"));
    EXPECT_EQ(panel_->forceSaveData(), MacItemDetailCollectionController::SaveResult::Saved);
    panel_.reset();
    // forceSaveData brought the total to 3 and the destructor ran after it, so an unchanged 3
    // shows that destroying the panel adds no write.
    EXPECT_EQ(commits_, 3);
    EXPECT_EQ(stored(loginField()), QStringLiteral("erin"));
}

TEST_F(MacItemDetailCollectionControllerTest, MissingKeyWritesNothingWarnsAndKeepsTheTypedValues) {
    ASSERT_TRUE(panel_->setIsInEditMode(true));
    mainField(loginField())->lineEditor()->setText(QStringLiteral("mallory"));
    // Logging out takes the encryption key away while an edit is pending, which the next line
    // confirms before the save is tried.
    ASSERT_TRUE(AuthenticationManagement::logOut());
    ASSERT_FALSE(item_->isEncryptionKeyAvailable());

    // The refused save is reported by the return value, and the panel stays in edit mode so that
    // "mallory" is still in the editor for another try.
    EXPECT_FALSE(panel_->setIsInEditMode(false));
    EXPECT_TRUE(panel_->isInEditMode());
    EXPECT_EQ(mainField(loginField())->lineEditor()->text(), QStringLiteral("mallory"));
    EXPECT_EQ(commits_, 0);
    ASSERT_EQ(shell_->warnings.size(), 1);
    EXPECT_TRUE(shell_->warnings.first().contains(QStringLiteral("could not be saved")));

    // Without a change, the missing key is no reason to complain or to stay.
    ASSERT_TRUE(AuthenticationManagement::authenticateWithMainPassword(kPasscode));
    // Setting the item again, with the key back, clears the pending edit. The second log-out then
    // meets a panel with nothing to write, and the warning count stays at 1.
    panel_->setItemIC(item_);
    ASSERT_TRUE(AuthenticationManagement::logOut());
    EXPECT_TRUE(panel_->setIsInEditMode(false));
    EXPECT_EQ(shell_->warnings.size(), 1);
}

// One panel serves every selection: the next item, or none, is shown for reading, never in the edit mode entered
// for the previous one. A sheet that sets its mode before its item keeps it.
TEST_F(MacItemDetailCollectionControllerTest, EditModeEndsWhenAnotherItemOrNoneIsShown) {
    const ItemICPtr other = makeWebAccount(category_);
    ASSERT_TRUE(other && other->commitChangesWithChangeNotification(false));
    // The null entry stands for an empty selection. Each pass first puts item_ back and enters
    // edit mode, so the second does not depend on how the first ended.
    for (const ItemICPtr& next : {other, ItemICPtr()}) {
        SCOPED_TRACE(next ? "another item" : "no item");
        panel_->setItemIC(item_);
        ASSERT_TRUE(panel_->setIsInEditMode(true));
        // The spy is created after edit mode was entered, so the one signal it may count is the
        // one for leaving it, carrying false.
        QSignalSpy modes(panel_.get(), &MacItemDetailCollectionController::editModeChanged);
        panel_->setItemIC(next);
        EXPECT_FALSE(panel_->isInEditMode());
        EXPECT_EQ(panel_->editButton()->text(), QStringLiteral("Edit"));
        ASSERT_EQ(modes.count(), 1);
        EXPECT_FALSE(modes.first().first().toBool());
        for (const SubItemViewPrototype* face : panel_->faceItems())
            EXPECT_FALSE(face->isInEditMode());
    }
    // In creation mode the same call must keep edit mode on.
    panel_->setIsInCreationMode(true);
    ASSERT_TRUE(panel_->setIsInEditMode(true));
    panel_->setItemIC(other);
    EXPECT_TRUE(panel_->isInEditMode());
}

// The action menu's background entry opens the chooser under the action button; a choice is written at once and
// the card is drawn on it, in reading as in edit mode (what was typed is written with it).
TEST_F(MacItemDetailCollectionControllerTest, BackgroundChosenFromTheActionMenuIsStoredAndDrawn) {
    auto presenter = std::make_shared<RecordingPresenter>();
    // The test installs its own window manager with a recording presenter, and removes it at the
    // end so that later tests do not meet it.
    WindowManager::setSharedInstance(std::make_unique<WindowManager>());
    WindowManager& manager = WindowManager::sharedInstance();
    manager.setPresenter(presenter);
    QMenu* menu = panel_->actionMenu();
    auto* background = menu->findChild<QAction*>(QStringLiteral("changeBackground"));
    ASSERT_TRUE(background);
    // The reading pass comes first, so in the second pass the current background is the one just
    // chosen and a different one has to be picked.
    for (const bool editMode : {false, true}) {
        SCOPED_TRACE(editMode ? "edit mode" : "reading mode");
        ASSERT_TRUE(panel_->setIsInEditMode(editMode));
        if (editMode)
            mainField(loginField())->lineEditor()->setText(QStringLiteral("zoe"));
        // Reset after the mode change, so that only the choice is counted. In the edit pass a
        // single commit has to carry both the background and the typed "zoe".
        commits_ = 0;
        // The menu is never opened here, so its signal is emitted by hand before the entry's state
        // is checked.
        emit menu->aboutToShow();
        ASSERT_TRUE(background->isEnabled());
        background->trigger();
        CardBackgroundChooser* chooser = panel_->backgroundChooser();
        ASSERT_TRUE(chooser);
        EXPECT_EQ(manager.popoverContent(), chooser);
        const QString before = item_->getBackgroundImageFile().value_or(QString());
        // The chooser may have no selection, but if it has one, it must be the background stored
        // now.
        ASSERT_TRUE(chooser->selectedItem() == nullptr || chooser->selectedItem()->fileName() == before);
        CardBackgroundItem* pick = nullptr;
        // Takes the first entry that differs from the current background; picking the same one
        // would prove no change.
        for (CardBackgroundItem* entry : chooser->items()) {
            if (!pick && entry->fileName() != before)
                pick = entry;
        }
        ASSERT_TRUE(pick);
        // The name is copied first because choosing closes the popover, and the entry is not
        // touched after that.
        const QString chosen = pick->fileName();
        chooser->choose(pick);

        EXPECT_EQ(commits_, 1);
        EXPECT_EQ(manager.popoverContent(), nullptr);
        const ItemICPtr fresh = ItemInterationController::ItemInterationControllerWithItem(item_->dbItem());
        EXPECT_EQ(fresh->getBackgroundImageFile().value_or(QString()), chosen);
        EXPECT_EQ(panel_->faceItems().first()->cardView()->backgroundImage(), fresh->backgroundImage());
        EXPECT_EQ(panel_->isInEditMode(), editMode);
        if (editMode) {
            EXPECT_EQ(stored(loginField()), QStringLiteral("zoe"));
        }
    }
    EXPECT_TRUE(shell_->warnings.isEmpty());
    WindowManager::setSharedInstance(nullptr);
}

// Uses a panel of its own, filled from a template and put into creation mode before edit mode.
// Typed text reaches an item only through itemPopulatedWithCardContent: forceSaveData answers
// Skipped although "zoe" is pending, and a null category gives no item.
TEST_F(MacItemDetailCollectionControllerTest, CreationModeNeverSavesAndBuildsANewItemFromWhatWasTyped) {
    MacItemDetailCollectionController sheetPanel(nullptr, activity_);
    QLineEdit title;
    sheetPanel.setItemIC(templateIC(kWebAccount));
    sheetPanel.setIsInCreationMode(true);
    sheetPanel.setTitleFieldInCreationModeOnly(&title);
    ASSERT_TRUE(sheetPanel.setIsInEditMode(true));
    FieldViewController* login =
        sheetPanel.faceItems().first()->cardView()->fieldViewControllerForFieldName(loginField());
    ASSERT_TRUE(login && login->lineEditor());
    login->lineEditor()->setText(QStringLiteral("zoe"));
    EXPECT_EQ(sheetPanel.forceSaveData(), MacItemDetailCollectionController::SaveResult::Skipped);
    EXPECT_FALSE(sheetPanel.isToolBarVisible());

    ItemICPtr created = sheetPanel.itemPopulatedWithCardContent(category_);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->getValueForFieldName(loginField()).value_or(QString()), QStringLiteral("zoe"));
    EXPECT_FALSE(sheetPanel.itemPopulatedWithCardContent(nullptr));
}

TEST_F(MacItemDetailCollectionControllerTest, HoverBoxCopiesThroughTheGuardAndShowsInLargeType) {
    panel_->show();
    FieldViewController* password = mainField(passwordField());
    TextFieldWithContextualMenu* field = password->displayField();
    // The hover box acts by position: five pixels from the right edge is the copy side, five from
    // the left edge the large type side. updateContextualView picks the side, and buttonPressed
    // then acts on it, so the two calls have to come in this order.
    const QPoint right(field->width() - 5, field->height() / 2);
    const QPoint left(5, field->height() / 2);

    field->updateContextualView(right);
    ASSERT_TRUE(field->contextualView());
    field->buttonPressed();
    // The copy holds the real secret, not the bullets on display.
    EXPECT_EQ(shell_->copies, QStringList{QStringLiteral("S3cret!pass")});

    field->updateContextualView(left);
    field->buttonPressed();
    ASSERT_TRUE(panel_->largeTypeDisplay());
    EXPECT_EQ(panel_->largeTypeDisplay()->shownText(), QStringLiteral("S3cret!pass"));
    // The door closing takes the display away with the keys.
    NotificationCenter::defaultCenter().post(QStringLiteral("deleselectAll"));
    EXPECT_FALSE(panel_->largeTypeDisplay());

    // A point outside the field takes the hover box away.
    field->updateContextualView(QPoint(-10, -10));
    EXPECT_FALSE(field->contextualView());

    // On the title the left side copies too, unlike on the password field.
    panel_->titleText()->updateContextualView(QPoint(5, 5));
    panel_->titleText()->buttonPressed();
    EXPECT_EQ(shell_->copies.last(), QStringLiteral("Bank"));
}

// A 54-character address keeps 26 characters at each end: two in the middle give way to three
// dots, which makes 55. At 53 it is left alone. The 84-character key keeps 41 at each end and
// loses "bb". "urlKey" is cut like an address, and "login" is not cut at all.
TEST(MacItemDetailStripTest, LongAddressesAndKeysAreShortenedInTheMiddle) {
    const QString url54(54, QLatin1Char('u'));
    const QString key84 = QString(41, QLatin1Char('a')) + QStringLiteral("bb") + QString(41, QLatin1Char('c'));
    const struct {
        const char* identifier;
        QString title;
        QString expected;
    } cases[] = {
        {"mainUrl", url54, QString(26, QLatin1Char('u')) + "..." + QString(26, QLatin1Char('u'))},
        {"mainURL", QString(53, QLatin1Char('u')), QString(53, QLatin1Char('u'))},
        {"licenceKey", key84, QString(41, QLatin1Char('a')) + "..." + QString(41, QLatin1Char('c'))},
        {"urlKey", url54, QString(26, QLatin1Char('u')) + "..." + QString(26, QLatin1Char('u'))},
        {"login", url54, url54},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(MacItemDetailCollectionController::stripTitle(QString::fromLatin1(c.identifier), c.title),
                  c.expected);
    }
}

} // namespace
