/*
 * Plays one user's whole session against the real application: first-launch wizard, opened door,
 * an item made from a template, lock, a wrong and then a right passcode, a copied password, quit.
 * The scenario is a single test because each stage lives on what the one before left behind: the
 * item saved before the lock is the one looked for after the unlock, and the password typed into
 * its card is the one expected on the clipboard. The helpers of the fixture work on the live
 * windows and keep no copy of the application's data. Stages that later ones can't do without stop
 * the test with ASSERT, the others use EXPECT and let it run on.
 */
#include "WholeAppFixture.h"

#include "app/Application.h"
#include "browser/BrowserServicesProvider.h"
#include "browser/detail/FieldViewController.h"
#include "browser/detail/FullSizeCardView.h"
#include "browser/detail/MacItemDetailCollectionController.h"
#include "browser/detail/SubItemViewPrototype.h"
#include "browser/detail/TextFieldWithContextualMenu.h"
#include "browser/list/ItemListModel.h"
#include "browser/list/MainContentViewController.h"
#include "browser/newitem/NewItemCreationViewController.h"
#include "browser/newitem/NewItemCreationWindowController.h"
#include "browser/outline/RootContentController.h"
#include "model/items/ItemInterationController.h"
#include "platform/AppActivity.h"
#include "platform/Clock.h"
#include "platform/Motion.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "shell/door/DoorContainerController.h"
#include "shell/logic/KeypadHandOver.h"
#include "shell/logic/PasteBaordManager.h"
#include "shell/logic/ShellMenuValidation.h"
#include "shell/logic/SystemPasteboard.h"
#include "shell/logic/WindowManager.h"
#include "shell/main/MainWindowController.h"
#include "shell/toolkit/TextureView.h"
#include "shell/windows/JWSetupWindowView.h"
#include "store/StoreFixture.h"
#include "store/passcodes/AuthenticationManagement.h"
#include "store/passcodes/PasswordClass.h"
#include "store/resources/LocaleManager.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QTreeView>

namespace {

// Compared with itemID() in the template sheet, so the search depends neither on a title nor on
// the template's place in the list.
const QString kWebAccountTemplate = QStringLiteral("A2C4C5CB-CCA2-48F9-8031-14CC112C350F");

// The whole application on a private home, driven through its own windows from the first launch to quit, once per
// passcode kind. Each step leaves a picture of the window in the build tree (tests/mainroad/<kind>/).
class MainRoadTest : public WholeAppFixture, public ::testing::WithParamInterface<QString> {
protected:
    MainRoadTest() {
        // The folder name is the kind's text before its first capital C, without hyphens:
        // "ab-cdCx" would give "abcd". The name generator at the end of the suite cuts the same
        // way, so folder and test name agree.
        shots_ = QDir(QCoreApplication::applicationDirPath())
                     .filePath(QStringLiteral("mainroad/") + GetParam().section(QLatin1Char('C'), 0, 0).remove('-'));
        // Pictures of an earlier run go first; otherwise a run that stops early would leave old
        // and new steps mixed in one folder.
        QDir(shots_).removeRecursively();
        (void)QDir().mkpath(shots_);
    }

    // The wizard when one is up, the main window otherwise.
    void shot(const QString& step) {
        settle();
        // viewOf() may give null even with a workflow window up; the main window is then taken
        // instead.
        QWidget* shown = manager().workFlowWindow() ? JWSetupWindowView::viewOf(manager().workFlowWindow()) : nullptr;
        if (!shown)
            shown = window();
        // The counter is padded to two digits, so the first picture is "01-<step>.png" and the
        // files sort in the order of the steps up to 99.
        EXPECT_TRUE(shown->grab().save(
            QDir(shots_).filePath(QStringLiteral("%1-%2.png").arg(++shotCount_, 2, 10, QLatin1Char('0')).arg(step))));
    }
    // The wizard calls back for two things: handOver() when a passcode step needs it and shot()
    // with the name of a page. The workflow has to be finished once run() returns.
    void firstSetUp(const QString& kind) {
        setupwizard::run(
            kind, [this] { handOver(); }, [this](const QString& page) { shot(page); });
        ASSERT_FALSE(manager().isWorkflowInProgress());
    }

    // The first category of the outline, chosen as a user would click it; its name.
    QString chooseFirstCategory() {
        QTreeView* outline = browser()->outline()->outlineView();
        QAbstractItemModel* model = outline->model();
        // Sections without rows are passed over. If none has a row the result is an empty string,
        // which the caller reports as a failure.
        for (int s = 0; s < model->rowCount(); ++s) {
            const QModelIndex section = model->index(s, 0);
            if (model->rowCount(section) > 0) {
                outline->selectionModel()->setCurrentIndex(model->index(0, 0, section),
                                                           QItemSelectionModel::ClearAndSelect);
                settle();
                return model->index(0, 0, section).data().toString();
            }
        }
        return {};
    }
    // Counts the rows below the section headers, not the headers: sections with 3 and 1 categories
    // give 4.
    [[nodiscard]] int categoryRows() const {
        QAbstractItemModel* model = browser()->outline()->outlineView()->model();
        int rows = 0;
        for (int s = 0; s < model->rowCount(); ++s)
            rows += model->rowCount(model->index(s, 0));
        return rows;
    }

    // Goes from the menu command to the template sheet, from there to the card, and ends with OK
    // closing the sheet. Its ASSERTs only leave this function, so the caller has to wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void addBankFromTheTemplateSheet() {
        window()->commandAction(MenuCommand::createNewCreation)->trigger();
        settle();
        // The cast gives null both when no sheet is up and when it is a sheet of another class.
        auto* sheet = qobject_cast<NewItemCreationWindowController*>(manager().sheet());
        ASSERT_TRUE(sheet);
        shot(QStringLiteral("templates"));
        NewItemCreationViewController* chooser = sheet->templateViewController();
        int row = -1;
        // The first pass reads the templates as the sheet offers them. Only if the wanted one is
        // missing is "Web" typed into the search, and the second pass reads the list again. There
        // is no settle() in between, so the search must take effect at once to help.
        for (int pass = 0; pass < 2 && row < 0; ++pass) {
            for (int i = 0; i < chooser->templates().size(); ++i) {
                if (chooser->templates().at(i)->itemID() == kWebAccountTemplate)
                    row = i;
            }
            if (row < 0)
                sheet->templateSearchBar()->setText(QStringLiteral("Web"));
        }
        ASSERT_GE(row, 0);
        // Read while row still refers to the list just searched; the names of the login and
        // password fields are derived from it below.
        const QString xib = chooser->templates().at(row)->XIBName().value_or(QString());
        chooser->activateTemplateAt(row);
        settle();
        FullSizeCardView* card = sheet->itemDetailController()->faceItems().first()->cardView();
        const struct {
            QString field;
            QString value;
        } typed[] = {{ItemInterationController::mainCardLoginFieldNameForXIBName(xib), QStringLiteral("alice")},
                     {ItemInterationController::mainCardPasswordFieldNameForXIBName(xib), kPassword}};
        for (const auto& entry : typed) {
            FieldViewController* field = card->fieldViewControllerForFieldName(entry.field);
            ASSERT_TRUE(field && field->lineEditor()) << entry.field.toStdString();
            field->lineEditor()->setText(entry.value);
        }
        // listShowsBank() and selectBank() find the item by exactly this title.
        sheet->detailTitleCard()->setText(QStringLiteral("Bank"));
        shot(QStringLiteral("new-item-card"));
        sheet->okButton()->click();
        settle();
        EXPECT_EQ(manager().sheet(), nullptr);
    }

    [[nodiscard]] bool listShowsBank() const {
        ItemListModel* model = browser()->itemList()->model();
        for (const auto& item : model->items()) {
            if (item->title().value_or(QString()) == QStringLiteral("Bank"))
                return true;
        }
        return false;
    }
    // Without a match the selection stays as it was and nothing fails here; callers check the
    // result themselves.
    void selectBank() {
        ItemListModel* model = browser()->itemList()->model();
        for (const auto& item : model->items()) {
            if (item->title().value_or(QString()) == QStringLiteral("Bank"))
                browser()->itemList()->selectItems({item});
        }
        settle();
    }
    // isVisibleTo() asks whether the field would show if the item list did, so a masked field on a
    // hidden part of the pane doesn't count.
    [[nodiscard]] bool detailShowsMaskedPassword() const {
        for (auto* field : browser()->itemList()->detailPane()->findChildren<TextFieldWithContextualMenu*>()) {
            if (field->isVisibleTo(browser()->itemList()) &&
                field->text() == TextFieldWithContextualMenu::kPasswordMask)
                return true;
        }
        return false;
    }
    // A missing directory counts as empty. Hidden and system entries are asked for by name, as a
    // leftover dot file would otherwise go unnoticed.
    [[nodiscard]] static bool tempDirectoryEmpty() {
        const QDir temp(Paths::tempDirectory());
        return !temp.exists() || temp.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }

    const QString kPassword = QStringLiteral("S3cret!pass");
    QString shots_;
    // Starts at 0 for each kind, since GoogleTest builds a new fixture object per test.
    int shotCount_ = 0;
};

TEST_P(MainRoadTest, FromTheFirstLaunchToQuit) {
    const QString kind = GetParam();
    ASSERT_TRUE(app_->start({QStringLiteral("quivern"), QStringLiteral("--home"), home_->path()}));
    window()->resize(1100, 760);
    settle();
    ASSERT_NO_FATAL_FAILURE(firstSetUp(kind));
    DoorContainerController* door = window()->door();
    EXPECT_TRUE(testsupport::waitUntil([door] { return door->isDoorOpen(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(AuthenticationManagement::isAuthenticated());

    // The new safe lists its default categories.
    ASSERT_TRUE(browser() && browser()->outline() && browser()->itemList());
    // Each poll settles before it counts, so the categories may arrive in several turns of the
    // event loop.
    EXPECT_TRUE(testsupport::waitUntil([this] {
        settle();
        return categoryRows() > 1;
    }));
    EXPECT_FALSE(chooseFirstCategory().isEmpty());
    shot(QStringLiteral("categories"));

    ASSERT_NO_FATAL_FAILURE(addBankFromTheTemplateSheet());
    EXPECT_TRUE(listShowsBank());
    selectBank();
    EXPECT_TRUE(detailShowsMaskedPassword());
    shot(QStringLiteral("bank-card"));

    // Lock: the clear copies of the temporary directory go with the keys.
    QFile clearCopy(QDir(Paths::tempDirectory()).filePath(QStringLiteral("opened.pdf")));
    // Opening a file for writing doesn't create its directory, so the path is made first.
    ASSERT_TRUE(QDir().mkpath(Paths::tempDirectory()));
    ASSERT_TRUE(clearCopy.open(QIODevice::WriteOnly));
    // Closed before the lock, because some platforms refuse to delete a file that is still open.
    clearCopy.close();
    window()->lockAction()->trigger();
    settle();
    EXPECT_FALSE(door->isDoorOpen());
    EXPECT_FALSE(AuthenticationManagement::isAuthenticated());
    EXPECT_FALSE(QFile::exists(clearCopy.fileName()));
    shot(QStringLiteral("locked"));

    // The door is closed already, so the checks below say something only after handOver() has
    // passed the wrong entry on.
    keypads::enter(door, false);
    handOver();
    EXPECT_FALSE(door->isDoorOpen());
    EXPECT_FALSE(AuthenticationManagement::isAuthenticated());
    shot(QStringLiteral("wrong-passcode"));

    keypads::enter(door, true);
    handOver();
    ASSERT_TRUE(testsupport::waitUntil([door] { return door->isDoorOpen(); }, std::chrono::seconds(30)));
    // No category is chosen again after the unlock: the list has to come back with the item by
    // itself.
    EXPECT_TRUE(testsupport::waitUntil([this] {
        settle();
        return listShowsBank();
    }));
    selectBank();
    shot(QStringLiteral("unlocked"));

    // The password copied carries the secret hint; once the user has gone elsewhere for the delay, the notice
    // replaces it.
    const auto bank = browser()->itemList()->currentSelectedItem();
    ASSERT_TRUE(bank);
    bank->copyPassword();
    // The clipboard owns this object and may drop it when its content changes, so it is read
    // before the clock moves; the later check asks the clipboard anew.
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->text(), kPassword);
    EXPECT_EQ(copied->data(SystemPasteboard::kSecretHintType), QByteArray("secret"));
    // Leaving the application comes first, then the delay passes on the test's clock. The period
    // is in seconds and advance() gets milliseconds: 30 would become 30000.
    emit AppActivity::shared()->resignedActive();
    clock_->advance(static_cast<qint64>(PasteBaordManager::clearingPeriodInSecond() * 1000));
    settle();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), PasteBaordManager::kNoticeText);

    // Quit leaves no clear file behind.
    QFile another(QDir(Paths::tempDirectory()).filePath(QStringLiteral("preview.png")));
    // The directory is made again, as the lock may have removed it along with its files.
    ASSERT_TRUE(QDir().mkpath(Paths::tempDirectory()));
    ASSERT_TRUE(another.open(QIODevice::WriteOnly));
    another.close();
    // Destroys the application, so door and the windows must not be touched after this; the last
    // check uses only static paths.
    app_.reset();
    EXPECT_TRUE(tempDirectoryEmpty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, MainRoadTest,
                         ::testing::Values(PasswordClass::LongPassword, PasswordClass::FourDigit,
                                           PasswordClass::Pattern, PasswordClass::WexDot),
                         [](const ::testing::TestParamInfo<QString>& info) {
                             // GoogleTest allows no hyphens in these names. For a kind without a
                             // C, indexOf() gives -1 and left() then returns the whole text.
                             return info.param.left(info.param.indexOf(QLatin1Char('C'))).remove('-').toStdString();
                         });

} // namespace
