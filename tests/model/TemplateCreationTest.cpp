/*
 * Checks how items are made from templates and how the template catalogue is offered. The item
 * tests create an item from a category and a template, then look both at its controller and at the
 * raw record behind it, which shows what is really stored. The catalogue tests work on template
 * records through availability, groups, sections and search. The tests share the fixture's object
 * context moc_: edits stay pending there until save() or are dropped by rollback(), so the place
 * of those calls decides what later checks see.
 */
#include "ModelFixture.h"

#include "model/templates/PreviewFactory.h"
#include "model/templates/PreviewIC.h"
#include "model/templates/PreviewSetFactory.h"

#include <QSet>

namespace {

// Adds nothing to the fixture; the separate name groups these tests in a suite.
class TemplateCreationTest : public ModelFixture {};

// A web account made in a category: the template's kind, fields, layout and title, orders after the category's
// last item, everything encrypted under this device and read back in clear through a fresh controller.
TEST_F(TemplateCreationTest, WebAccountFromTemplate) {
    const CatICPtr category = makeCategory(QStringLiteral("Web"));
    const ItemICPtr model = templateIC(kWebAccount);
    // Stops here on a missing template, since model is dereferenced further down and a null
    // pointer would crash the run instead of failing it.
    ASSERT_TRUE(model);
    const ItemICPtr item = ItemInterationController::createNewItemInterationControllerIntoCatIC(category, model);
    ASSERT_TRUE(item);
    const ManagedObjectPtr record = item->dbItem();
    EXPECT_TRUE(item->isItemInCreationState());
    EXPECT_EQ(record->stringValue(QStringLiteral("CAT_NAME")), category->catID());
    // The template is recorded by its id, not by its title; structureID() below gives the same id.
    EXPECT_EQ(record->stringValue(QStringLiteral("TEMPLATE_ITEMNAME")), kWebAccount);
    EXPECT_EQ(record->stringValue(QStringLiteral("CONFIG_TYPENAME")), QStringLiteral("Login"));
    EXPECT_EQ(record->stringValue(QStringLiteral("itemIdAtCreation")), item->itemID());
    EXPECT_EQ(item->XIBName(), model->XIBName());
    EXPECT_EQ(item->structureID(), kWebAccount);
    EXPECT_EQ(item->deviceID(), CryptoHelper::getDeviceID());
    EXPECT_TRUE(item->shouldCommitDataChange());
    EXPECT_TRUE(item->shouldRefreshCategoryCount());

    // Names are compared as ordered lists, so a missing, extra or reordered field fails.
    QStringList expectedFields;
    for (const FieldICPtr& field : model->FieldInteractionControllers())
        expectedFields.append(field->name());
    QStringList fields;
    for (const FieldICPtr& field : item->FieldInteractionControllers())
        fields.append(field->name());
    EXPECT_EQ(fields, expectedFields);
    // Two empty lists would be equal as well; this proves there are fields, and that the one used
    // below exists.
    EXPECT_TRUE(fields.contains(QStringLiteral("Password")));

    // In a category without items the highest whole order counts as 0, so the range is 0 + 1.01 to
    // 0 + 2.00. The margin of 1e-9 absorbs rounding, as 1.01 has no exact double.
    const double order = record->doubleValue(QStringLiteral("ORDER"));
    EXPECT_GE(order, 1.01 - 1e-9);
    EXPECT_LE(order, 2.00 + 1e-9);
    // Compared exactly, because all three columns must hold the very same number and not three
    // separately chosen ones.
    EXPECT_EQ(record->doubleValue(QStringLiteral("ALL_ORDER")), order);
    EXPECT_EQ(record->doubleValue(QStringLiteral("FAV_ORDER")), order);

    // The password is set while the item is still in its creation state; the switch to the normal
    // state and the save follow.
    ASSERT_TRUE(item->setValueForFieldName(QStringLiteral("s3cret!"), QStringLiteral("Password")));
    item->setItemInNormalState();
    save();
    // Stored bytes are not the clear texts.
    EXPECT_FALSE(record->bytesValue(QStringLiteral("ENC_ITEM_NAME")).contains("Web Account"));
    // The field's own record is inspected, because the controller's getter gives clear text and
    // would prove nothing about storage.
    const FieldICPtr password = item->getFieldInteractionControllerForFieldName(QStringLiteral("Password"));
    EXPECT_FALSE(password->fieldValue()->bytesValue(QStringLiteral("ENC_STRING_CONTENT")).contains("s3cret"));

    const ItemICPtr again = ItemInterationController::ItemInterationControllerWithItem(record);
    // Being generic is why the title is empty below, although the template has a title of its own.
    EXPECT_TRUE(model->templateIsGeneric());
    // title() gives an optional, so this also demands that a title is present: an optional without
    // a value does not equal an empty string.
    EXPECT_EQ(again->title(), QString(""));
    EXPECT_EQ(again->getValueForFieldName(QStringLiteral("Password")), QStringLiteral("s3cret!"));
    EXPECT_EQ(again->mainPassword(), QStringLiteral("s3cret!"));
    // The two controllers are separate objects over one record, so equality here cannot rest on
    // their addresses.
    EXPECT_TRUE(again->isEqual(item.get()));
}

// A new item lands after the highest whole order of its category: 7.5 gives a value from 8.01 to 9.00.
TEST_F(TemplateCreationTest, OrderFollowsHighestWholeOrder) {
    const CatICPtr category = makeCategory(QStringLiteral("Web"));
    const ItemICPtr first = makeWebAccount(category);
    // A fraction is used to show that it is dropped: 7.5 counts as 7, and the next item gets 7 +
    // 1.01 up to 7 + 2.00.
    first->setOrder(7.5);
    save();
    EXPECT_EQ(category->maxOrder(), 7);
    const ItemICPtr second = makeWebAccount(category);
    EXPECT_GE(second->order(), 8.01 - 1e-9);
    EXPECT_LE(second->order(), 9.00 + 1e-9);
    EXPECT_EQ(second->allOrder(), second->order());
    EXPECT_EQ(second->favoriteOrder(), second->order());
}

// A generic template gives an empty title, any other its translated title; a failed encryption set-up leaves
// nothing behind.
TEST_F(TemplateCreationTest, GenericTitleAndFailedSetUp) {
    const CatICPtr category = makeCategory(QStringLiteral("Pictures"));
    const ItemICPtr shop = templateIC(QStringLiteral("0E7B5C21-94D3-4F0A-8B6E-3C1D2A9F7E41"));
    ASSERT_TRUE(shop);
    // The title check below means something just for a template that is not generic; a generic one
    // would give an empty title.
    ASSERT_FALSE(shop->templateIsGeneric());
    const ItemICPtr made = ItemInterationController::createNewItemInterationControllerIntoCatIC(category, shop);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->title(), QStringLiteral("Online Shop"));
    EXPECT_NE(made->dbItem()->bytesValue(QStringLiteral("ENC_ITEM_NAME")), QByteArray("Online Shop"));
    EXPECT_EQ(made->DefaultConfigItem(), shop->DefaultConfigItem());
    // Checked first, so that a missing picture template shows here and not as a failed creation
    // below.
    ASSERT_TRUE(ItemInterationController::getSpecificItemGenericPicture());
    const ItemICPtr picture = ItemInterationController::createNewItemInterationControllerGenericIntoCatIC(category);
    ASSERT_TRUE(picture);
    // The "?" tells a missing title from an empty one: without a value the comparison would fail.
    EXPECT_EQ(picture->title().value_or(QStringLiteral("?")), QString());
    // Drops the two unsaved items so that the count starts at 0 and anything left by a failed
    // creation stands out.
    moc_->rollback();

    // A failed fetch counts as -1, so it cannot pass for an empty store.
    const auto countItems = [&] {
        return moc_->countForFetchRequest(FetchRequest{QStringLiteral("ITEM"), Predicate(), {}}).value_or(-1);
    };
    ASSERT_EQ(countItems(), 0);
    // Logging out is how the test makes the encryption set-up fail.
    ASSERT_TRUE(AuthenticationManagement::logOut());
    EXPECT_FALSE(
        ItemInterationController::createNewItemInterationControllerIntoCatIC(category, templateIC(kWebAccount)));
    EXPECT_FALSE(
        ItemInterationController::createNewItemInterationControllerIntoCatIC(nullptr, templateIC(kWebAccount)));
    // Saving must not bring out an item that a refused creation had left pending.
    save();
    EXPECT_EQ(countItems(), 0);
}

// An older item naming its template by title gets the template's id at the first look-up, saved at once.
TEST_F(TemplateCreationTest, TemplateTitleUpgradedToId) {
    const CatICPtr category = makeCategory(QStringLiteral("Web"));
    const ItemICPtr item = makeWebAccount(category);
    // Puts the record into the older form, with a title where the id belongs.
    item->dbItem()->setValue(QStringLiteral("TEMPLATE_ITEMNAME"), QStringLiteral("Web Account"));
    // The test's own edit has to be saved first; otherwise the hasChanges() check below would see
    // it and say nothing about the upgrade.
    save();
    const ItemICPtr fresh = ItemInterationController::ItemInterationControllerWithItem(item->dbItem());
    // This look-up triggers the upgrade, so the column is read after it.
    ASSERT_TRUE(fresh->TemplateConfigItem());
    EXPECT_EQ(fresh->dbItem()->stringValue(QStringLiteral("TEMPLATE_ITEMNAME")), kWebAccount);
    EXPECT_FALSE(moc_->hasChanges());

    // A title that matches no template gives null and leaves the column as it was, so the name is
    // not lost.
    item->dbItem()->setValue(QStringLiteral("TEMPLATE_ITEMNAME"), QStringLiteral("No such template"));
    const ItemICPtr lost = ItemInterationController::ItemInterationControllerWithItem(item->dbItem());
    EXPECT_FALSE(lost->TemplateConfigItem());
    EXPECT_EQ(lost->dbItem()->stringValue(QStringLiteral("TEMPLATE_ITEMNAME")), QStringLiteral("No such template"));
}

// Which templates the user may use: the desktop bit, the search criteria and the kept localisation groups.
TEST_F(TemplateCreationTest, TemplateAvailabilityTable) {
    // These are the kept groups, matched against CAT_NAME of a template. The setting belongs to a
    // shared instance and is therefore cleared again at the end.
    UserDefaults::sharedInstance().setValue(QStringLiteral("Localizations"), QStringList{QStringLiteral("G1")});
    // One template and its expected answers. "available" needs device, criteria and group to fit
    // at once; "worldwide" looks at the criteria alone, so a wrong device or group still gives
    // true there.
    struct Case {
        // A bit mask in which 2 is the desktop bit: 2 and 3 (binary 10 and 11) pass, 0 and 1 do
        // not.
        qint64 devices;
        QString criteria;
        QString group;
        bool available;
        bool worldwide;
        // 1 for ALWAYS, 2 for NEVER and PRIVATE_BROWSER_ONLY, 0 for a text that is absent or
        // unknown.
        int searchCriteria;
    };
    const Case cases[] = {
        {2, QStringLiteral("ALWAYS"), QStringLiteral("G1"), true, true, 1},
        {3, QString(), QStringLiteral("G1"), true, true, 0},
        {1, QString(), QStringLiteral("G1"), false, true, 0},
        {0, QStringLiteral("ALWAYS"), QStringLiteral("G1"), false, true, 1},
        {2, QStringLiteral("NEVER"), QStringLiteral("G1"), false, false, 2},
        {2, QStringLiteral("PRIVATE_BROWSER_ONLY"), QStringLiteral("G1"), false, false, 2},
        {2, QStringLiteral("SOMETIMES"), QStringLiteral("G1"), true, true, 0},
        {2, QString(), QStringLiteral("G2"), false, true, 0},
    };
    for (const Case& c : cases) {
        const ManagedObjectPtr item = moc_->insertNewObject(QStringLiteral("ITEM"));
        item->setValue(QStringLiteral("deviceAvailability"), c.devices);
        // A null text leaves the column unset instead of storing an empty string.
        if (!c.criteria.isNull())
            item->setValue(QStringLiteral("SEARCH_CRITERIA"), c.criteria);
        item->setValue(QStringLiteral("CAT_NAME"), c.group);
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.devices).arg(c.criteria, c.group).toStdString());
        EXPECT_EQ(PreviewIC::isAvailableForUser(item), c.available);
        EXPECT_EQ(PreviewIC::isAvailableForUserAllOverTheWorld(item), c.worldwide);
        EXPECT_EQ(PreviewIC::searchCriteria(item), c.searchCriteria);
    }
    const ManagedObjectPtr item = moc_->insertNewObject(QStringLiteral("ITEM"));
    // 0 comes last so that it has to clear the value left by 2, rather than find a new record that
    // already reads 0.
    for (int criteria : {1, 2, 0}) {
        PreviewIC::setSearchCriteria(item, criteria);
        EXPECT_EQ(PreviewIC::searchCriteria(item), criteria);
    }
    // Without kept groups no group fits: device 2, criteria 0 and group G1 were available in the
    // table and are refused now.
    UserDefaults::sharedInstance().setValue(QStringLiteral("Localizations"), QVariant());
    item->setValue(QStringLiteral("deviceAvailability"), 2);
    item->setValue(QStringLiteral("CAT_NAME"), QStringLiteral("G1"));
    EXPECT_FALSE(PreviewIC::isAvailableForUser(item));
    moc_->rollback();
}

// The catalogue: groups in their order, group 3 is every available template, sections ascending within a set,
// a search lists matching titles before the templates offered in every search.
TEST_F(TemplateCreationTest, CatalogueOrderAndSearch) {
    QList<int> groups;
    for (const auto& group : PreviewSetFactory::availablePreviewSetContextWithAll(true))
        groups.append(group->previewSetContext());
    EXPECT_EQ(groups, (QList<int>{3, 1, 0, 2}));
    EXPECT_EQ(PreviewSetFactory::availablePreviewSetContextWithAll(false).size(), 3);

    const QList<ManagedObjectPtr> available = PreviewFactory::previewAvailableForUser();
    ASSERT_FALSE(available.isEmpty());
    EXPECT_EQ(PreviewSetContext::previewSetContext(3)->previews(), available);
    // The flat list runs by descending section, the reverse of the order inside a set below.
    for (int i = 1; i < available.size(); ++i) {
        const QString before = available[i - 1]->stringValue(QStringLiteral("PREVIEW_SECTION"));
        const QString after = available[i]->stringValue(QStringLiteral("PREVIEW_SECTION"));
        EXPECT_GE(before, after);
    }
    auto logins = PreviewSetContext::previewSetContext(1);
    ASSERT_FALSE(logins->previewSets().isEmpty());
    const ManagedObjectPtr set = logins->previewSets().first();
    const QStringList sections = PreviewFactory::previewSectionForTemplateSet(set);
    EXPECT_TRUE(std::is_sorted(sections.begin(), sections.end()));
    // The index moves forward and is not reset between items. With sections A, B the items A, B, B
    // stop at 0, 1, 1; the items B, A stop at 1 and then run to 2, the size, which fails.
    int index = 0;
    for (const ItemICPtr& itemIC : PreviewFactory::previewItemICForTemplateSet(set)) {
        const QString section = itemIC->dbItem()->stringValue(QStringLiteral("PREVIEW_SECTION"));
        while (index < sections.size() && sections[index] != section)
            ++index;
        EXPECT_LT(index, sections.size()) << "sections out of order";
    }

    // Upper case here and lower case in the check below: matching ignores case.
    const QList<ItemICPtr> found = PreviewFactory::previewItemICSearch(QStringLiteral("ACCOUNT"));
    ASSERT_FALSE(found.isEmpty());
    // Turns false at the first title that does not match; a matching title after that is an error.
    bool matching = true;
    for (const ItemICPtr& itemIC : found) {
        const bool contains = PreviewIC::contains(itemIC->dbItem(), QStringLiteral("account"));
        if (!contains) {
            matching = false;
            EXPECT_TRUE(PreviewIC::isAlawaysAvailableInSearch(itemIC->dbItem()));
        } else {
            EXPECT_TRUE(matching) << "a matching title after the always-offered ones";
        }
    }
    // With an empty search text the second argument decides: 0 gives the whole available list, 1
    // gives nothing.
    EXPECT_EQ(PreviewFactory::previewICForSearch(QString(), 0).size(), available.size());
    EXPECT_TRUE(PreviewFactory::previewICForSearch(QString(), 1).isEmpty());
    // An unknown id is skipped and leaves no null entry in the result.
    EXPECT_EQ(PreviewFactory::previewWithIDs({kWebAccount, QStringLiteral("nothing")}).size(), 1);
}

} // namespace
