/*
 * Runs category controllers against real stores: what each kind of category or smart view counts,
 * when a passcode opens one, how older records are upgraded, and how identity, commits and
 * ordering behave. Ordinary categories and their items live in the fixture's store, smart views in
 * a store of their own, and controllers are made from the records of either. Several results
 * depend on state outside the controller, namely whether the safe is open and which category is
 * current, so the order of steps within a test matters.
 */
#include "ModelFixture.h"

#include "model/text/iconFont.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "platform/PropertyList.h"
#include "store/files/EncFileManagement.h"
#include "store/files/FileStructure.h"

#include <QFileInfo>

namespace {

// Adds the helpers that build the unusual data: a locked category, items pointing at no valid
// category, and smart views written straight into their store.
class CategoryControllerTest : public ModelFixture {
protected:
    // A saved category with a passcode of its own.
    CatICPtr makeProtectedCategory(const QString& name, const QString& passcode) {
        CatICPtr category = makeCategory(name, 2.0);
        category->setDoubleProtected(true);
        // What is stored is the digest of the passcode, encrypted as an attribute, so tests must
        // pass the plain passcode to authenticatePassword. The check below is an EXPECT because an
        // ASSERT cannot be used in a function that returns a value.
        category->setEncryptedAttribute(QStringLiteral("ENC_PASSWORD"), CryptoHelper::md5(passcode));
        EXPECT_TRUE(category->commitChangesWithChangeNotification(false));
        return category;
    }
    ItemICPtr itemIn(const CatICPtr& category) { return makeWebAccount(category); }
    // An item whose CAT_NAME is set by hand (no value at all for a null text).
    void strayItem(const CatICPtr& anyCategory, const QString& catName) {
        // The item is first created in a real category and then has CAT_NAME overwritten. A null
        // text removes the value, while an empty one is stored as an empty text; the queries tell
        // these two apart.
        const ItemICPtr item = makeWebAccount(anyCategory);
        item->dbItem()->setValue(QStringLiteral("CAT_NAME"), catName.isNull() ? QVariant() : QVariant(catName));
        save();
    }
    // A smart view of the smart-views store.
    CatICPtr smartView(int type, const QString& searchText = QString(), const QString& boundTo = QString()) {
        // Each call inserts a record with a fresh identifier, even for the same type. The search
        // text and the bound category are left unset when empty, so the record looks like one that
        // never had them.
        const auto moc = ContextManagement::sharedInstance().managedObjectContextForType(
            ContextObjectFactory::fileContextSmartViews(), true);
        const ManagedObjectPtr record = moc->insertNewObject(QStringLiteral("CATEGORY"));
        record->setValue(QStringLiteral("categoryId"), CryptoHelper::getUUID());
        record->setValue(QStringLiteral("is_smartview"), true);
        record->setValue(QStringLiteral("smartview_type"), type);
        if (!searchText.isEmpty())
            record->setValue(QStringLiteral("search_text"), searchText);
        if (!boundTo.isEmpty())
            record->setValue(QStringLiteral("catID_search"), boundTo);
        EXPECT_NE(moc->save(), ManagedObjectContext::SaveResult::Failed);
        return CategoryInteractionController::CategoryInteractionControllerWithCat(record);
    }
};

// Items of each kind of category and smart view over one fixture: counts, descriptions and badges.
TEST_F(CategoryControllerTest, ItemQueriesPerType) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"));
    const CatICPtr vault = makeProtectedCategory(QStringLiteral("Vault"), QStringLiteral("1234"));
    const CatICPtr empty = makeCategory(QStringLiteral("Empty"), 3.0);
    for (int i = 0; i < 3; ++i)
        itemIn(bank);
    for (int i = 0; i < 2; ++i)
        itemIn(vault);
    strayItem(bank, CryptoHelper::getUUID()); // a category that does not exist in the store
    strayItem(bank, QString());               // no category at all
    strayItem(bank, QString(""));             // "nothing selected"
    const ItemICPtr favourite = itemIn(bank);
    favourite->dbItem()->setValue(QStringLiteral("IS_FAVORITE"), QStringLiteral("Y"));
    // The store now holds 4 items in Bank, one of them the favourite, 2 in Vault and 3 strays. The
    // expected counts below are sums of these groups.
    save();

    struct Case {
        const char* what;
        CatICPtr category;
        qint64 count;
        QString description;
    };
    // All items gives 4, since it leaves out both the protected pair and the strays. Conflicts
    // finds the 3 strays, and nothing selected finds the one whose CAT_NAME is an empty text. A
    // saved search without text takes Bank and the strays, 4 + 3 = 7. The description shows "--"
    // for the locked category, hiding its count of 2, and "-" for zero.
    const Case cases[] = {
        {"ordinary", bank, 4, QStringLiteral("4")},
        {"protected", vault, 2, QStringLiteral("--")},
        {"empty", empty, 0, QStringLiteral("-")},
        {"search", smartView(CategoryInteractionController::Search), 0, QStringLiteral("-")},
        {"all items", smartView(CategoryInteractionController::AllItems), 4, QStringLiteral("4")},
        {"favourites", smartView(CategoryInteractionController::Favorites), 1, QStringLiteral("1")},
        {"conflicts", smartView(CategoryInteractionController::Conflicts), 3, QStringLiteral("3")},
        {"nothing selected", smartView(CategoryInteractionController::NothingSelected), 1, QStringLiteral("1")},
        // A saved search leaves out the items of a protected category that is not open.
        {"saved search", smartView(CategoryInteractionController::SavedSearch), 7, QStringLiteral("7")},
        {"saved search in vault", smartView(CategoryInteractionController::SavedSearch, {}, *vault->catID()), 0,
         QStringLiteral("-")},
        {"saved search in bank", smartView(CategoryInteractionController::SavedSearch, {}, *bank->catID()), 4,
         QStringLiteral("4")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.category->itemCount(), c.count);
        EXPECT_EQ(c.category->itemCountDescription(), c.description);
        // For the other types, the list of items must have the same size as the count, so a filter
        // changed in one of the two queries but not in the other fails here.
        if (c.category->smartViewType() != CategoryInteractionController::Search) {
            EXPECT_EQ(c.category->itemICInCategory().size(), c.count);
        }
    }
    EXPECT_EQ(bank->categoryBadgeIconMoon(), QStringLiteral("4"));
    EXPECT_EQ(vault->categoryBadgeIconMoon(), iconFont::stringForIconName(QStringLiteral("icon-lock")));
    EXPECT_EQ(empty->categoryBadgeIconMoon(), QString());
    // Sharing adds a cloud after a space, even where there is no count to show. The setting
    // belongs to the shared fixture object, so it is turned back off before the remaining checks.
    local_->setShareAcrossMultipleDevice(true);
    EXPECT_EQ(empty->categoryBadgeIconMoon(),
              QLatin1Char(' ') + iconFont::stringForIconName(QStringLiteral("icon-cloud")));
    local_->setShareAcrossMultipleDevice(false);

    // Once the protected category is open and current, saved searches show its items.
    ASSERT_TRUE(vault->authenticatePassword(QStringLiteral("1234")));
    // The lambda captures the controller by value, so the provider keeps it alive. It has to be
    // this very controller, as another one made from the same record would not be open.
    CategoryPasswordController::setCurrentCategoryProvider([vault] { return vault; });
    // The 7 items from before plus the 2 in Vault. The view bound to Vault goes from 0 to 2 for
    // the same reason.
    EXPECT_EQ(smartView(CategoryInteractionController::SavedSearch)->itemCount(), 9);
    EXPECT_EQ(smartView(CategoryInteractionController::SavedSearch, {}, *vault->catID())->itemCount(), 2);
    EXPECT_EQ(smartView(CategoryInteractionController::AllItems)->itemCount(), 4); // never the protected ones

    // A saved search with a text keeps the matches of its selection.
    ASSERT_TRUE(favourite->setTitle(QStringLiteral("one more")));
    save();
    EXPECT_EQ(smartView(CategoryInteractionController::SavedSearch, QStringLiteral("one"))->itemCount(), 1);
}

// The passcode of a category: checked against its digest only while the safe is open; the open state belongs to
// the controller.
TEST_F(CategoryControllerTest, PasscodeCheckAndLogIn) {
    const CatICPtr vault = makeProtectedCategory(QStringLiteral("Vault"), QStringLiteral("1234"));
    QStringList announced;
    QObject::connect(vault.get(), &CategoryInteractionController::valueChanged,
                     [&](const QString& key) { announced.append(key); });
    // Having a passcode and being logged in are separate: the category is set up but still closed,
    // so actions on its items are not possible.
    EXPECT_TRUE(vault->isPasswordSetup());
    EXPECT_FALSE(vault->isUserLoggued());
    EXPECT_TRUE(vault->isItemActionNotPossible());
    EXPECT_FALSE(vault->authenticatePassword(QStringLiteral("4321")));
    EXPECT_TRUE(vault->authenticatePassword(QStringLiteral("1234")));
    // Two attempts, six announcements: the same three keys twice, in the same order. The lists are
    // compared exactly, so an announcement that is added, dropped or moved fails here.
    EXPECT_EQ(announced,
              (QStringList{QStringLiteral("isUserLoggued"), QStringLiteral("isItemCreationNotPossible"),
                           QStringLiteral("isItemActionNotPossible"), QStringLiteral("isUserLoggued"),
                           QStringLiteral("isItemCreationNotPossible"), QStringLiteral("isItemActionNotPossible")}));
    EXPECT_TRUE(vault->isUserLoggued());
    EXPECT_FALSE(vault->isItemActionNotPossible());
    EXPECT_FALSE(vault->isItemCreationNotPossible());
    // A second controller over the same record starts closed while the first is open, which shows
    // that logging in leaves no mark on the record.
    const CatICPtr again =
        CategoryInteractionController::CategoryInteractionControllerWithCat(vault->coreDataCategory());
    EXPECT_FALSE(again->isUserLoggued());
    vault->logOut();
    EXPECT_FALSE(vault->isUserLoggued());

    ASSERT_TRUE(AuthenticationManagement::logOut());
    // The right passcode is refused once the safe is closed, although the record has not changed.
    EXPECT_FALSE(vault->isPasswordGood(QStringLiteral("1234")));
    EXPECT_TRUE(vault->isItemCreationNotPossible());

    // Turning protection off forgets the passcode, its questions and the date.
    vault->setPasswordLastChangedDate(QDateTime::currentDateTimeUtc());
    vault->setDoubleProtected(false);
    EXPECT_TRUE(vault->needContentRefresh());
    for (const QString& attribute : {QStringLiteral("ENC_PASSWORD"), QStringLiteral("PASSWORD_LAST_CHANGED_DATE")})
        EXPECT_FALSE(vault->coreDataCategory()->hasValue(attribute));
    // Without protection there is nothing to log in to, so the category counts as open even though
    // the safe is closed and logOut was called on it earlier.
    EXPECT_TRUE(vault->isUserLoggued());
}

// An older category keeps its passcode under a device key until that key is loaded, then moves it under the
// built-in key; it is never left without a readable passcode.
TEST_F(CategoryControllerTest, UpgradeReencryptsOnlyWhenEverythingOpens) {
    const CatICPtr vault = makeProtectedCategory(QStringLiteral("Vault"), QStringLiteral("1234"));
    const ManagedObjectPtr record = vault->coreDataCategory();
    const QString device = CryptoHelper::getDeviceID();
    // Encrypts a text under the device identifier, to rewrite the new record in the older form.
    // ENCRYPT_DEVICE, set below, names the key in use.
    const auto underDevice = [&](const QString& text) {
        return *EncFileManagement::sharedInstance().encryptString(text, device);
    };
    record->setValue(QStringLiteral("ENC_PASSWORD"), underDevice(CryptoHelper::md5(QStringLiteral("1234"))));
    record->setValue(QStringLiteral("ENC_SEC_QUESTION_1"), underDevice(QStringLiteral("Pet?")));
    record->setValue(QStringLiteral("ENCRYPT_DEVICE"), device);
    save();
    // The encrypted bytes are kept, not the text: comparing them later shows that the record was
    // left untouched, and not merely that it still decrypts to the same digest.
    const QByteArray before = record->bytesValue(QStringLiteral("ENC_PASSWORD"));

    // The upgrade is attempted while a controller is being made, so the next call is there for its
    // effect and its result is dropped. With the safe closed, both the marker and the bytes must
    // stay as they were, or the passcode could no longer be read.
    ASSERT_TRUE(AuthenticationManagement::logOut()); // the device key is gone
    (void)CategoryInteractionController::CategoryInteractionControllerWithCat(record);
    EXPECT_EQ(record->stringValue(QStringLiteral("ENCRYPT_DEVICE")), device);
    EXPECT_EQ(record->bytesValue(QStringLiteral("ENC_PASSWORD")), before);

    ASSERT_TRUE(AuthenticationManagement::authenticateWithMainPassword(kPasscode));
    int posted = 0;
    // The observer is added before the controller is made, because the notification is posted
    // during that call.
    auto observer = NotificationCenter::defaultCenter().addObserver(Notifications::CategoryHasBeenUpdated,
                                                                    [&](const Notification&) { ++posted; });
    const CatICPtr upgraded = CategoryInteractionController::CategoryInteractionControllerWithCat(record);
    EXPECT_EQ(posted, 1);
    // The marker disappears with the upgrade, and the record is already saved. The two checks that
    // follow read the passcode and the question back, so they cover both encrypted attributes and
    // not just the passcode.
    EXPECT_FALSE(record->hasValue(QStringLiteral("ENCRYPT_DEVICE")));
    EXPECT_FALSE(moc_->hasChanges()); // saved
    EXPECT_TRUE(upgraded->isPasswordGood(QStringLiteral("1234")));
    EXPECT_EQ(upgraded->decryptedAttribute(QStringLiteral("ENC_SEC_QUESTION_1")), QStringLiteral("Pet?"));

    // A record without identifier gets one and is saved before anyone reads it.
    const ManagedObjectPtr bare = moc_->insertNewObject(QStringLiteral("CATEGORY"));
    const CatICPtr named = CategoryInteractionController::CategoryInteractionControllerWithCat(bare);
    EXPECT_TRUE(CryptoHelper::isUUIDString(named->catID().value_or(QString())));
    EXPECT_FALSE(moc_->hasChanges());
}

// Identity of smart views and placeholders, equality, setters and commits.
TEST_F(CategoryControllerTest, IdentityEqualityAndCommit) {
    // The placeholder is asked for view 5 but reports type 0, has no identifier and counts
    // nothing. Its context is the error context, so code handed a placeholder still gets a context
    // object to ask.
    const CatICPtr placeholder = CategoryInteractionController::CategoryInteractionControllerSmartView(5);
    EXPECT_EQ(placeholder->smartViewType(), 0);
    EXPECT_FALSE(placeholder->isSmartView());
    EXPECT_FALSE(placeholder->catID());
    EXPECT_EQ(placeholder->itemCount(), 0);
    EXPECT_EQ(placeholder->context()->name(), ContextObjectFactory::errorName());

    const CatICPtr pdfs = smartView(CategoryInteractionController::SavedSearch, QStringLiteral("kind:pdf"));
    const CatICPtr pictures = smartView(CategoryInteractionController::SavedSearch, QStringLiteral("kind:image"));
    const CatICPtr pdfsAgain =
        CategoryInteractionController::CategoryInteractionControllerWithCat(pdfs->coreDataCategory());
    const CatICPtr favourites = smartView(CategoryInteractionController::Favorites);
    const CatICPtr otherFavourites = smartView(CategoryInteractionController::Favorites);
    // Two saved searches are of the same type and still differ, while two favourites views are
    // equal in spite of their separate records. The favourites view answers with the fixed id
    // FAVORITECAT, not with the identifier written to its record.
    EXPECT_TRUE(pdfs->isEqual(pdfsAgain.get()));
    EXPECT_FALSE(pdfs->isEqual(pictures.get()));
    EXPECT_TRUE(favourites->isEqual(otherFavourites.get()));
    EXPECT_EQ(favourites->catID(), QStringLiteral("FAVORITECAT"));
    EXPECT_EQ(favourites->sortDescriptor().keyPath, QStringLiteral("FAV_ORDER"));
    EXPECT_NE(pdfs->longDescription().indexOf(QStringLiteral("kind:pdf")), -1);
    EXPECT_EQ(CategoryInteractionController::smartViewFromDescription(QStringLiteral("CONFLICTCAT")), 4);
    // An unknown description gives 0, the same type a placeholder reports.
    EXPECT_EQ(CategoryInteractionController::smartViewFromDescription(QStringLiteral("other")), 0);

    const CatICPtr bank = makeCategory(QStringLiteral("Bank"));
    int refreshes = 0;
    auto observer = NotificationCenter::defaultCenter().addObserver(Notifications::RootControllerRefreshData,
                                                                    [&](const Notification&) { ++refreshes; });
    // Setting the name it already has leaves nothing to commit. Without that comparison, each pass
    // through a form would cause a save and a refresh.
    bank->setName(QStringLiteral("Bank"));
    EXPECT_FALSE(bank->shouldCommitDataChange());
    // The background reads back as .jpg, so the stored .png name is written again.
    bank->setBackgroundForiPad(QStringLiteral("Home_BK_Landscape_ItemsBg.png"));
    EXPECT_TRUE(bank->shouldCommitDataChange());
    EXPECT_TRUE(bank->commitChangesWithChangeNotification(true));
    EXPECT_TRUE(bank->commitChangesWithChangeNotification(true));
    // Two commits, one refresh: no setter runs between them, so the second finds nothing new, yet
    // it still returns true. A false result therefore does not mean "nothing to do".
    EXPECT_EQ(refreshes, 1);

    // Renaming on the fly writes the category's information file and commits.
    EXPECT_TRUE(bank->setCategoryNameOnTheFly(QStringLiteral("Savings")));
    EXPECT_FALSE(bank->shouldCommitDataChange());
    const QString info = FileStructure::URLForCategoryInfo(*bank->catID(), *local_);
    ASSERT_TRUE(QFileInfo::exists(info));
    // The name is read from the file on disk and not from the controller, so this fails if
    // renaming changes the record but does not write the file.
    EXPECT_EQ(PropertyList::readFile(info).value_or(QVariant()).toMap().value(QStringLiteral("NAME")),
              QStringLiteral("Savings"));
}

// Positions: a category between neighbours, the item of smallest order.
TEST_F(CategoryControllerTest, Orders) {
    const CatICPtr first = makeCategory(QStringLiteral("A"), 1.0);
    const CatICPtr last = makeCategory(QStringLiteral("B"), 5.0);
    const CatICPtr moved = makeCategory(QStringLiteral("C"), 4.0);
    moved->reorderWithPreviousItemIC(nullptr, nullptr);
    EXPECT_DOUBLE_EQ(moved->catOrder(), 3.0);
    moved->reorderWithPreviousItemIC(first, last);
    // The midpoint of the neighbours: (1.0 + 5.0) / 2 = 3.0. With no previous neighbour, the place
    // is halfway between zero and the next one, so 1.0 gives 0.5 below.
    EXPECT_DOUBLE_EQ(moved->catOrder(), 3.0);
    moved->reorderWithPreviousItemIC(nullptr, first);
    EXPECT_DOUBLE_EQ(moved->catOrder(), 0.5);

    QList<ItemICPtr> items;
    for (double order : {3.0, 1.0, 2.0, 1.0}) {
        items.append(itemIn(first));
        items.last()->setOrder(order);
    }
    // The orders are 3, 1, 2, 1, so the smallest occurs at index 1 and at index 3. The answer is
    // 3: among equals the later item wins, and a strict comparison from the front would return 1.
    // An empty list gives -1, which callers must check before using it as an index.
    EXPECT_EQ(CategoryInteractionController::indexForSmallestOrderItem(items), 3);
    EXPECT_EQ(CategoryInteractionController::indexForSmallestOrderItem({}), -1);
    EXPECT_TRUE(first->isItemICInSameSectionIC(items.first()));
}

} // namespace
