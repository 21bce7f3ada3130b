/*
 * Checks item and field controllers against real records in the fixture's managed-object context.
 * SetUp gives each test a fresh web account. The tests write through the item or one of its field
 * controllers, then look at what the controllers report, at the raw encrypted attributes of the
 * record, or at the item's change flags. Several controllers may sit on one record, so a write
 * through one can be seen by reading the record through another. Where a test swaps the shell
 * services or edits the shared field configuration, it puts them back at its end, because both
 * outlive the test.
 */
#include "ModelFixture.h"

#include "model/items/URLInteractionController.h"
#include "model/text/iconFont.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"

namespace {

class ItemControllerTest : public ModelFixture {
protected:
    // The base set-up has to run first, since the category and item are made with its helpers. A
    // null item fails the ASSERT, and GoogleTest then skips the test body, so the tests may
    // dereference item_ without checking it.
    void SetUp() override {
        ModelFixture::SetUp();
        category_ = makeCategory(QStringLiteral("Web"));
        item_ = makeWebAccount(category_);
        ASSERT_TRUE(item_);
    }
    // Looks the field up on item_, also in tests that work with a second controller for the same
    // record.
    FieldICPtr field(const QString& name) { return item_->getFieldInteractionControllerForFieldName(name); }
    // Returns the attribute as it lies in the value record, without decryption. Equal bytes before
    // and after a call therefore show that the stored value was left alone, even when the key to
    // read it is not loaded.
    QByteArray stored(const QString& name, const QString& attribute = QStringLiteral("ENC_STRING_CONTENT")) {
        return field(name)->fieldValue()->bytesValue(attribute);
    }

    CatICPtr category_;
    ItemICPtr item_;
};

// The main login, password and address come from one shared position: the first non-empty pair among the
// passwords, then the logins, then the addresses; 1 is the main card, 2 the website tab.
TEST_F(ItemControllerTest, MainLoginPasswordAndAddress) {
    // One row holds the six inputs, then the expected position and the three expected results. The
    // results are optional because a missing value must come back as nullopt and not as an empty
    // text.
    struct Case {
        QString password, login, url, webPassword, webLogin, webUrl;
        int position;
        std::optional<QString> mainPassword, mainLogin, mainURL;
    };
    // A null text; writing it to a field that is still empty changes nothing, so it stands for
    // "not filled in".
    const QString none;
    // The second row shows that the position is shared: the only password is on the website tab,
    // so the position is 2, and login and address are then read from that tab too. Both are empty
    // there, so they are nullopt although the main card has the login "me". In the third row no
    // password exists, so the logins decide; "me" on the main card comes before "web" and gives
    // position 1.
    const Case cases[] = {
        {"pw", "me", "a.com", none, none, none, 1, "pw", "me", "a.com"},
        {none, "me", none, "wpw", none, none, 2, "wpw", std::nullopt, std::nullopt},
        {none, "me", "a.com", none, "web", "b.com", 1, std::nullopt, "me", "a.com"},
        {none, none, none, none, "web", "b.com", 2, std::nullopt, "web", "b.com"},
        {none, none, "a.com", none, none, none, 1, std::nullopt, std::nullopt, "a.com"},
        {none, none, none, none, none, none, 0, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // A new item for each row, so that no value of an earlier row can influence the position.
        const ItemICPtr item = makeWebAccount(category_);
        const QList<std::pair<QString, QString>> values = {{"Password", c.password},
                                                           {"Username", c.login},
                                                           {"Url", c.url},
                                                           {"addWebsitePassword", c.webPassword},
                                                           {"addWebsiteLogin", c.webLogin},
                                                           {"addWebsiteUrl", c.webUrl}};
        // The result is dropped on purpose: for the null inputs the setter returns false, which is
        // no failure here.
        for (const auto& [name, value] : values)
            (void)item->setValueForFieldIC(value, item->getFieldInteractionControllerForFieldName(name));
        SCOPED_TRACE(c.position);
        EXPECT_EQ(item->mainPosition(), c.position);
        EXPECT_EQ(item->mainPassword(), c.mainPassword);
        EXPECT_EQ(item->mainLogin(), c.mainLogin);
        EXPECT_EQ(item->mainURL(), c.mainURL);
        // Both checks tie a derived answer to the same main value: password information exists
        // exactly when there is a main password, and the login with its icon exactly when there is
        // a main login.
        EXPECT_EQ(item->containAtLeastOnePasswordInformation(), c.mainPassword.has_value());
        EXPECT_EQ(item->mainLoginWithIconCopy().has_value(), c.mainLogin.has_value());
    }
    // The name of the main login field depends on the card layout, so the lookup needs the layout
    // name and no item.
    EXPECT_EQ(ItemInterationController::mainCardLoginFieldNameForXIBName(QStringLiteral("LoginAppleStore")),
              QStringLiteral("Login"));
    EXPECT_EQ(ItemInterationController::mainCardLoginFieldNameForXIBName(QStringLiteral("WebLogin")),
              QStringLiteral("Username"));
}

// A field setter writes once for a new text, forgets the recorded address but keeps the form path, and does
// nothing for the same text or an empty text on an empty field.
TEST_F(ItemControllerTest, FieldSetterWritesOnlyChanges) {
    const FieldICPtr url = field(QStringLiteral("Url"));
    EXPECT_FALSE(url->setValue(QString()));
    // The text goes in before the address, because a changed text drops the recorded address. In
    // the other order the address would already be gone before the part under test.
    ASSERT_TRUE(item_->setValueForFieldIC(QStringLiteral("https://a.com"), url));
    ASSERT_TRUE(item_->setJavaPathForFieldIC(QStringLiteral("form/user"), url));
    ASSERT_TRUE(item_->setURLForFieldIC(QStringLiteral("https://a.com/login"), url));
    // Saving empties the context's list of changes and clearing resets the item's flags. Without
    // both, the checks after the repeated text would see traces of this preparation.
    save();
    item_->clearChangeFlags();
    const QByteArray before = stored(QStringLiteral("Url"));

    // The same text again must leave no trace in three places: the item's commit flag, the stored
    // bytes and the context.
    EXPECT_FALSE(item_->setValueForFieldIC(QStringLiteral("https://a.com"), url));
    EXPECT_FALSE(item_->shouldCommitDataChange());
    EXPECT_EQ(stored(QStringLiteral("Url")), before);
    EXPECT_FALSE(moc_->hasChanges());

    EXPECT_TRUE(item_->setValueForFieldIC(QStringLiteral("https://b.com"), url));
    EXPECT_TRUE(item_->shouldCommitDataChange());
    EXPECT_TRUE(item_->shouldRebuildThumbnail());
    EXPECT_EQ(url->value(), QStringLiteral("https://b.com"));
    EXPECT_FALSE(url->urlPath());
    EXPECT_EQ(url->javaPath(), QStringLiteral("form/user"));
    // With the recorded address forgotten, the best address is the field's own text.
    EXPECT_EQ(item_->mainURLIC()->bestURL(), QStringLiteral("https://b.com"));
    // The description names the field but must not contain its decrypted value.
    EXPECT_NE(field(QStringLiteral("Url"))->description().indexOf(QStringLiteral("Url")), -1);
    EXPECT_EQ(field(QStringLiteral("Url"))->description().indexOf(QStringLiteral("b.com")), -1);
}

// With the item's data key not loaded every setter refuses and the stored values stay as they were.
TEST_F(ItemControllerTest, SettersRefuseWithoutKey) {
    // The values are written and saved while the key is still available; after the device changes
    // below there would be no way to store them.
    ASSERT_TRUE(item_->setValueForFieldName(QStringLiteral("pw"), QStringLiteral("Password")));
    ASSERT_TRUE(item_->setFileName(QStringLiteral("scan.pdf")));
    save();
    const ManagedObjectPtr record = item_->dbItem();
    record->setValue(QStringLiteral("ENCRYPT_DEVICE"), CryptoHelper::getUUID()); // a device whose key is unknown
    save();
    // A new controller is built on the changed record, so it meets the unknown device from the
    // start.
    const ItemICPtr locked = ItemInterationController::ItemInterationControllerWithItem(record);
    // Raw bytes serve as the reference, since the locked controller cannot decrypt the values for
    // a comparison.
    const QByteArray password = stored(QStringLiteral("Password"));
    const QByteArray title = record->bytesValue(QStringLiteral("ENC_ITEM_NAME"));
    const QByteArray file = record->bytesValue(QStringLiteral("ENC_FILE_NAME"));
    ASSERT_FALSE(locked->isEncryptionKeyAvailable());
    // Without the key the title is an empty text that is present, while the field value further
    // down is nullopt. Callers have to handle the two differently.
    EXPECT_EQ(locked->title(), QString());

    const FieldICPtr lockedPassword = locked->getFieldInteractionControllerForFieldName(QStringLiteral("Password"));
    EXPECT_FALSE(lockedPassword->value());
    EXPECT_FALSE(lockedPassword->setValue(QStringLiteral("new")));
    // Clearing is refused just like writing. Otherwise an empty text would wipe a value that this
    // device cannot even read.
    EXPECT_FALSE(lockedPassword->setValue(QString()));
    EXPECT_FALSE(locked->setValueForFieldName(QString(), QStringLiteral("Password")));
    EXPECT_FALSE(locked->setValueForFieldName(QStringLiteral("new"), QStringLiteral("Password")));
    EXPECT_FALSE(locked->setValueForFieldIC(QString(), lockedPassword));
    EXPECT_FALSE(locked->setJavaPathForFieldIC(QStringLiteral("path"), lockedPassword));
    EXPECT_FALSE(locked->setTitle(QStringLiteral("new title")));
    EXPECT_FALSE(locked->setTitle(QString()));
    EXPECT_FALSE(locked->setFileName(QString()));
    // The bulk setter takes a map of field name to its "text" and its result is not looked at
    // here, so only the flag and the bytes below can show that it wrote nothing.
    locked->setValueForDataContent(
        {{QStringLiteral("fieldInfo"),
          QVariantMap{{QStringLiteral("Password"), QVariantMap{{QStringLiteral("text"), QString()}}}}}});
    EXPECT_FALSE(locked->shouldCommitDataChange());
    // This reads through item_, which shares the record with the locked controller, so a write
    // made by either would show up.
    EXPECT_EQ(stored(QStringLiteral("Password")), password);
    EXPECT_EQ(record->bytesValue(QStringLiteral("ENC_ITEM_NAME")), title);
    EXPECT_EQ(record->bytesValue(QStringLiteral("ENC_FILE_NAME")), file);
}

// The core setter needs exactly one value record of the name; reading a field makes its record once.
TEST_F(ItemControllerTest, ValueRecordsByName) {
    const ManagedObjectPtr record = item_->dbItem();
    // Counts on the record's own relationship and not through a controller, because asking a
    // controller for a field may itself create the missing record.
    const auto recordsNamed = [&](const QString& name) {
        int count = 0;
        for (const ManagedObjectPtr& value : record->objects(QStringLiteral("FIELD_VALUES")))
            count += value->stringValue(QStringLiteral("FIELD_NAME")) == name;
        return count;
    };
    EXPECT_EQ(recordsNamed(QStringLiteral("addNote")), 1); // made by the creation
    // A second controller on the same record must find the existing note record when it reads the
    // field. A count of 2 would mean that it had added its own, and the name would then no longer
    // be unique.
    const ItemICPtr other = ItemInterationController::ItemInterationControllerWithItem(record);
    (void)other->getValueForFieldName(QStringLiteral("addNote"));
    EXPECT_EQ(recordsNamed(QStringLiteral("addNote")), 1);

    // No record has this name, so the setter refuses and does not create one.
    EXPECT_FALSE(item_->setValueForFieldName(QStringLiteral("x"), QStringLiteral("NoSuchField")));
    // This adds a second record named "Email". The setter cannot tell which of the two is meant,
    // so it returns false and leaves the commit flag down instead of picking one.
    const ManagedObjectPtr twin = moc_->insertNewObject(QStringLiteral("FIELD_VALUE"));
    record->addObject(QStringLiteral("FIELD_VALUES"), twin);
    twin->setValue(QStringLiteral("FIELD_NAME"), QStringLiteral("Email"));
    item_->clearChangeFlags();
    EXPECT_FALSE(item_->setValueForFieldName(QStringLiteral("me@a.com"), QStringLiteral("Email")));
    EXPECT_FALSE(item_->shouldCommitDataChange());
}

// Field IDs and tags: -1 is the title, tags above 90 are the note, contact and web card.
TEST_F(ItemControllerTest, FieldIdsTagsAndCards) {
    // The write goes to the title and not to a field value, so it is read back with title() and
    // again with the tag -1.
    EXPECT_TRUE(item_->setValueForFieldID(QStringLiteral("My bank"), -1));
    EXPECT_EQ(item_->title(), QStringLiteral("My bank"));
    EXPECT_TRUE(item_->setValueForFieldID(QStringLiteral("a note"), 91));
    EXPECT_EQ(item_->getValueForFieldID(91), QStringLiteral("a note"));
    EXPECT_EQ(item_->getValueForTag(-1), QStringLiteral("My bank"));
    // The lookup by ID starts above 90: 99 still yields a name, while 90 itself gives an empty
    // one.
    EXPECT_EQ(ItemInterationController::getFieldNameForFieldID(99), QStringLiteral("addWebsitePassword"));
    EXPECT_TRUE(ItemInterationController::getFieldNameForFieldID(90).isEmpty());
    EXPECT_TRUE(item_->getFieldNameForTag(12345).isEmpty());
    // Only the note has been filled among these fields; the title set above does not count.
    EXPECT_EQ(item_->numberOfInformationInNoteContactAndWeb(), 1);

    for (const FieldICPtr& f : item_->FieldInteractionControllers())
        EXPECT_EQ(f->isFieldInNoteAddressOrWEBSection(), f->tag() > 90) << f->tag();
    // The two content maps split the fields between them: the password belongs to the main card
    // and the note to the other map, so neither map alone describes the whole item.
    const QVariantMap main = item_->dataContentForMainCard().value(QStringLiteral("fieldInfo")).toMap();
    const QVariantMap note = item_->dataContentForNoteAndMore().value(QStringLiteral("fieldInfo")).toMap();
    EXPECT_TRUE(main.contains(QStringLiteral("Password")));
    EXPECT_FALSE(main.contains(QStringLiteral("addNote")));
    EXPECT_EQ(note.value(QStringLiteral("addNote")).toMap().value(QStringLiteral("text")), QStringLiteral("a note"));
    // No tab has been chosen in this test, so "tabNote" is the default that the content map fills
    // in. tabSelected() gives nothing for an item in that state.
    EXPECT_EQ(item_->dataContentForNoteAndMore()
                  .value(QStringLiteral("additionnalInfo"))
                  .toMap()
                  .value(QStringLiteral("tabSelected")),
              QStringLiteral("tabNote"));

    // The title and note written above may have raised the flags, and the thumbnail check at the
    // end must see only the effect of the note content.
    item_->clearChangeFlags();
    // The name "unknown" matches no field, yet the contact name and the selected tab in the same
    // map are still stored.
    item_->setValueForNoteContent(
        {{QStringLiteral("fieldInfo"),
          QVariantMap{{QStringLiteral("addContactName"), QVariantMap{{QStringLiteral("text"), QStringLiteral("Ann")}}},
                      {QStringLiteral("unknown"), QVariantMap{{QStringLiteral("text"), QStringLiteral("x")}}}}},
         {QStringLiteral("additionnalInfo"),
          QVariantMap{{QStringLiteral("tabSelected"), QStringLiteral("tabContact")}}}});
    EXPECT_EQ(item_->getValueForFieldName(QStringLiteral("addContactName")), QStringLiteral("Ann"));
    EXPECT_EQ(item_->tabSelected(), QStringLiteral("tabContact"));
    // A change in the note and contact part does not ask for a new thumbnail, unlike the changed
    // address in FieldSetterWritesOnlyChanges.
    EXPECT_FALSE(item_->shouldRebuildThumbnail());
}

// Secure entry: password kinds are masked unless told otherwise; other kinds never are.
TEST_F(ItemControllerTest, SecureEntryByKind) {
    const FieldICPtr password = field(QStringLiteral("Password"));
    const FieldICPtr login = field(QStringLiteral("Username"));
    EXPECT_TRUE(password->isSecureTextEntry());
    // The mask is lifted through the item and read back from the field controller, so both have to
    // work on the same state.
    item_->setSecureTextEntryForFieldIC(false, password);
    EXPECT_FALSE(password->isSecureTextEntry());
    // Asking for masking on a login is accepted but has no effect, because the kind of the field
    // decides.
    login->setSecureTextEntry(true);
    EXPECT_FALSE(login->isSecureTextEntry());
    EXPECT_EQ(login->copyIcon(), QStringLiteral("icon-user"));
    EXPECT_EQ(password->copyIcon(), QStringLiteral("icon-key"));
    // Login and password have icons of their own; the email field shows the general copy icon.
    EXPECT_EQ(field(QStringLiteral("Email"))->copyIcon(), QStringLiteral("icon-copy"));
}

// Tab and side share one stored text; a note tab is not stored while nothing was.
TEST_F(ItemControllerTest, TabAndSide) {
    item_->clearChangeFlags();
    item_->setTabSelected(QStringLiteral("tabNote"));
    EXPECT_FALSE(item_->shouldCommitDataChange());
    // Nothing was stored, so there is no tab, but the side still has an answer: it falls back to
    // "frontSide".
    EXPECT_FALSE(item_->tabSelected());
    EXPECT_EQ(item_->cardSide(), QStringLiteral("frontSide"));
    // Storing only a side must not make a tab appear; the reader has to recognise that the shared
    // text holds no tab part.
    item_->setCardSide(QStringLiteral("backSide"));
    EXPECT_FALSE(item_->tabSelected());
    EXPECT_FALSE(item_->isFrontCardSide());
    EXPECT_TRUE(item_->shouldRebuildThumbnail());
    // Setting the tab has to keep the side that is already in the shared text: "tabWeb" is put in
    // front of "backSide", which gives "tabWebbackSide". Writing the tab alone would turn the card
    // back to its front.
    item_->setTabSelected(QStringLiteral("tabWeb"));
    EXPECT_EQ(item_->tabSelected(), QStringLiteral("tabWeb"));
    EXPECT_EQ(item_->cardSide(), QStringLiteral("backSide"));
    EXPECT_EQ(item_->dbItem()->stringValue(QStringLiteral("CURRENT_OPENED_TAB")), QStringLiteral("tabWebbackSide"));
}

// Titles from file names, background names and label colours.
TEST_F(ItemControllerTest, TitlesBackgroundsAndLabels) {
    // The extension is removed wherever it occurs: "a.pdf.b.pdf" loses ".pdf" twice and leaves
    // "a.b". The second path yields an empty title, which also has to replace "report" from the
    // row before, as all rows use one item.
    const std::pair<QString, QString> titles[] = {
        {QStringLiteral("/tmp/report.pdf"), QStringLiteral("report")},
        {QStringLiteral("/x/pictureFromLibrairy.jpg"), QString()},
        {QStringLiteral("a.pdf.b.pdf"), QStringLiteral("a.b")},
    };
    for (const auto& [path, title] : titles) {
        (void)item_->setTitleFromFilePath(path);
        // The "?" stands for a missing title, so nullopt cannot pass for the empty title expected
        // in the second row.
        EXPECT_EQ(item_->title().value_or(QStringLiteral("?")), title) << path.toStdString();
    }
    struct Background {
        QString name;
        bool dark;
        bool field;
    };
    // Dark and field are independent: the third name needs a background field but keeps black
    // labels. The first name contains "_WT_" and is still not dark, so that part alone does not
    // decide.
    const Background backgrounds[] = {
        {QStringLiteral("All_WT_Landscape_ItemsBg.png"), false, false},
        {QStringLiteral("Card_X_WT_WTF_XibBackground.png"), true, true},
        {QStringLiteral("Card_X_BKF_XibBackground.png"), false, true},
        {QStringLiteral("Card_Simple_Sky_XibBackground.png"), false, false},
    };
    for (const Background& b : backgrounds) {
        item_->setCustomBackgoundImageFile(b.name);
        EXPECT_EQ(item_->labelIsOnDarkBackground(), b.dark) << b.name.toStdString();
        EXPECT_EQ(item_->needBackgroundField(), b.field) << b.name.toStdString();
        EXPECT_EQ(item_->labelTextColor(), b.dark ? QColor(Qt::white) : QColor(Qt::black));
    }
    // A missing background comes back from the template and is stored.
    item_->setCustomBackgoundImageFile(QString());
    EXPECT_EQ(item_->getBackgroundImageFile(), templateIC(kWebAccount)->getBackgroundImageFile());
    EXPECT_TRUE(item_->dbItem()->hasValue(QStringLiteral("BackgroundImage")));
    EXPECT_EQ(ItemInterationController::upgradeXibNameFor(QStringLiteral("PlatinumCreditCard")),
              QStringLiteral("NormalCreditCard"));
}

// Address triples, the browser hand-over (http, https and ftp only) and the large-type display.
TEST_F(ItemControllerTest, AddressesOpenSafely) {
    // Records the calls in place of a real browser and clipboard. Address, password and login are
    // joined with "|" in that order, so one comparison covers all three and shows when one was
    // left out.
    struct Shell : ShellServices {
        QStringList opened;
        QStringList copied;
        void openURL(const QString& url, const QString& password, const QString& login) override {
            opened.append(url + QLatin1Char('|') + password + QLatin1Char('|') + login);
        }
        void setContentIntoPasteBoard(const QString& text) override { copied.append(text); }
    };
    auto shell = std::make_shared<Shell>();
    // The instance is shared by the whole process, so it has to be taken out again at the end of
    // the test; later tests would otherwise still reach this recorder.
    ShellServices::setInstance(shell);
    (void)item_->setValueForFieldIC(QStringLiteral("www.a.com"), field(QStringLiteral("Url")));
    (void)item_->setValueForFieldIC(QStringLiteral("me"), field(QStringLiteral("Username")));
    (void)item_->setValueForFieldIC(QStringLiteral("pw"), field(QStringLiteral("Password")));
    (void)item_->setValueForFieldIC(QStringLiteral("javascript:alert(1)"), field(QStringLiteral("addWebsiteUrl")));
    save();
    // There is one entry for the main card and one for the website tab; giving a field name
    // narrows the list to the entry of that field.
    EXPECT_EQ(item_->arrayOfICs().size(), 2);
    EXPECT_EQ(item_->arrayOfICs(QStringLiteral("addWebsiteUrl")).size(), 1);
    EXPECT_EQ(field(QStringLiteral("Url"))->value(), QStringLiteral("www.a.com")); // kept as typed
    field(QStringLiteral("Url"))->openURL();
    field(QStringLiteral("addWebsiteUrl"))->openURL();
    EXPECT_EQ(shell->opened, QStringList{QStringLiteral("https://www.a.com|pw|me")});
    item_->urlClicked();
    item_->copyPassword();
    item_->copyLogin();
    // Opening from the item passes empty texts for password and login, whereas opening from the
    // field passes both.
    EXPECT_EQ(shell->opened.last(), QStringLiteral("https://www.a.com||"));
    EXPECT_EQ(shell->copied, (QStringList{QStringLiteral("pw"), QStringLiteral("me")}));

    QVariantMap shown;
    // The map is checked right after showPassword(), so the test also relies on the notification
    // being delivered before post returns.
    auto observer = NotificationCenter::defaultCenter().addObserver(Notifications::displayInLargeString,
                                                                    [&](const Notification& n) { shown = n.userInfo; });
    item_->showPassword();
    EXPECT_EQ(shown.value(QStringLiteral("text")), QStringLiteral("pw"));
    ShellServices::setInstance(nullptr);
}

// The controller re-announces its properties for notifications about its own item only.
TEST_F(ItemControllerTest, ListensToItsOwnItem) {
    QStringList keys;
    QObject::connect(item_.get(), &ItemInterationController::valueChanged,
                     [&](const QString& key) { keys.append(key); });
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // A random ID stands for some other item; the controller must filter by "itemID" and stay
    // silent.
    center.post(Notifications::StatusItemChanged, {}, {{QStringLiteral("itemID"), CryptoHelper::getUUID()}});
    EXPECT_TRUE(keys.isEmpty());
    center.post(Notifications::StatusItemChanged, {}, {{QStringLiteral("itemID"), item_->itemID()}});
    // The whole list is compared, so the number and the order of the announcements count as well.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("iCloudStatusIcon"), QStringLiteral("iCloudStatusIconString")}));
    // Without this the status keys from above would still be in the list when the wider
    // announcement is checked.
    keys.clear();
    center.post(Notifications::triggerKVOOnItem, {}, {{QStringLiteral("itemID"), item_->itemID()}});
    EXPECT_TRUE(keys.contains(QStringLiteral("mainPassword")));
    EXPECT_EQ(keys.last(), QStringLiteral("order"));
}

// The strip entries of a field: the label goes into the first action only, or stands alone in front.
TEST_F(ItemControllerTest, MainInformationComponents) {
    const FieldICPtr login = field(QStringLiteral("Username"));
    (void)item_->setValueForFieldIC(QStringLiteral("me"), login);
    // This is the shared configuration record of the field, not data of the item. The changes
    // below are never saved, and the rollback at the end discards them so that other tests find
    // the usual settings.
    const ManagedObjectPtr definition = login->configField();
    const QString copy = iconFont::stringForIconName(QStringLiteral("icon-user"));
    const QString eye = iconFont::stringForIconName(QStringLiteral("icon-eye-open"));
    struct Case {
        bool label, copy, show;
        QStringList strings;
    };
    // In the first row the label joins the copy action as "me " plus its icon, and the show action
    // has its icon alone. In the third row there is no action to carry the label, so it becomes an
    // entry of its own.
    const Case cases[] = {
        {true, true, true, {QStringLiteral("me ") + copy, eye}},
        {false, true, true, {copy, eye}},
        {true, false, false, {QStringLiteral("me")}},
        {false, false, false, {}},
    };
    for (const Case& c : cases) {
        definition->setValue(QStringLiteral("mainInfoIsAvailable"), true);
        definition->setValue(QStringLiteral("mainInfoLabelType"), c.label ? 1 : 0);
        definition->setValue(QStringLiteral("mainInfoActionCopy"), c.copy);
        definition->setValue(QStringLiteral("mainInfoActionShow"), c.show);
        // Opening is switched off in all rows, so that only the copy and show actions can add
        // entries.
        definition->setValue(QStringLiteral("mainInfoActionOpenURL"), false);
        QStringList strings;
        for (const QVariantMap& component : login->mainInformationComponents())
            strings.append(component.value(QStringLiteral("string")).toString());
        EXPECT_EQ(strings, c.strings) << c.label << c.copy << c.show;
    }
    // The last row left the label and the show action off, so switching copy on gives exactly one
    // entry. Its identifier is the field name and the index, "Username,0".
    definition->setValue(QStringLiteral("mainInfoLabelType"), 0);
    definition->setValue(QStringLiteral("mainInfoActionCopy"), true);
    EXPECT_EQ(login->mainIdentifiers(), (QStringList{QStringLiteral("Username,0")}));
    // An identifier without a comma counts as index 0, and the field name is what stands before
    // the first comma, so "Url,1,x" still gives "Url".
    EXPECT_EQ(FieldInteractionController::indexInfoFromIdentifier(QStringLiteral("Username")), 0);
    EXPECT_EQ(FieldInteractionController::fieldNameFromIdentifier(QStringLiteral("Url,1,x")), QStringLiteral("Url"));
    EXPECT_EQ(login->mainInformationTooltipForIndentifier(QStringLiteral("Username,0")).toString(),
              QStringLiteral("Copy \"me\" in the clipboard."));
    // Index 5 lies beyond the single entry and gives an empty text instead of an access out of
    // range.
    EXPECT_EQ(login->valueAtIndex(5, QStringLiteral("string")).toString(), QString(""));
    // An identifier that belongs to another field is rejected with an invalid variant, even though
    // its index 0 exists here.
    EXPECT_FALSE(login->mainInformationForIndentifier(QStringLiteral("Password,0")).isValid());
    EXPECT_TRUE(login->hasActionForIndentifier(QStringLiteral("Username,0")));
    (void)item_->setValueForFieldIC(QString(), login);
    // An empty field has no entries, although copying is still switched on in the configuration.
    EXPECT_TRUE(login->mainInformationComponents().isEmpty());
    ContextManagement::sharedInstance().configManagedObjectContext()->rollback();
}

// Re-encryption moves the three encrypted attributes of a field to a new key; an empty field has nothing to move.
TEST_F(ItemControllerTest, ReencryptField) {
    const FieldICPtr url = field(QStringLiteral("Url"));
    // Nothing is stored in the field yet, so the call reports false.
    EXPECT_FALSE(url->reencryptFieldWithOldKey(QByteArrayView("a"), QByteArrayView("b")));
    (void)item_->setValueForFieldIC(QStringLiteral("https://a.com"), url);
    (void)item_->setJavaPathForFieldIC(QStringLiteral("form"), url);
    // The old key has to be the one the values were just encrypted with, which is the data key of
    // this device. Only the text and the form path are filled; the recorded address stays empty
    // and does not make the call fail.
    const auto key = DataKeyFactory::sharedInstance().getDataKeyForDevice(CryptoHelper::getDeviceID());
    const QByteArray newKey(32, 'k');
    const QByteArray before = stored(QStringLiteral("Url"));
    EXPECT_TRUE(url->reencryptFieldWithOldKey(key->view(), newKey));
    EXPECT_NE(stored(QStringLiteral("Url")), before);
    EXPECT_FALSE(url->value()); // no longer under this device's key
}

// The document kind follows the file name; the picture file type follows the kind and the ratio.
TEST_F(ItemControllerTest, DocumentKindsAndPictureTypes) {
    struct Case {
        QString fileName;
        int docType;
        int ratio0, ratio2, ratio5;
    };
    // "report.PDF" shows that the case of the extension does not matter. The kind alone does not
    // settle the picture type: "movie.mov" gives 40 for ratio 0 but 50 for ratio 2. Ratio 5 gives
    // 0 in every row, and "safe.qvbx" gives 0 for all three ratios although it is a document.
    const Case cases[] = {
        {QString(), 0, 20, 20, 0},
        {QStringLiteral("holiday.jpg"), 1, 40, 42, 0},
        {QStringLiteral("report.PDF"), 4, 24, 24, 0},
        {QStringLiteral("movie.mov"), 5, 40, 50, 0},
        {QStringLiteral("safe.qvbx"), 7, 0, 0, 0},
    };
    // One item goes through all the rows, so each new file name also has to replace the kind left
    // by the one before.
    for (const Case& c : cases) {
        (void)item_->setFileName(c.fileName);
        SCOPED_TRACE(c.fileName.toStdString());
        EXPECT_EQ(item_->docType(), c.docType);
        // Kind 0 means that there is no file. The background can be changed only in that case, so
        // the two answers are always opposite here.
        EXPECT_EQ(item_->hasFileDocument(), c.docType != 0);
        EXPECT_EQ(item_->canBackgroundCardBeModified(), c.docType == 0);
        EXPECT_EQ(item_->fileTypeForImageRatio(0), c.ratio0);
        EXPECT_EQ(item_->fileTypeForImageRatio(2), c.ratio2);
        EXPECT_EQ(item_->fileTypeForImageRatio(5), c.ratio5);
    }
}

} // namespace
