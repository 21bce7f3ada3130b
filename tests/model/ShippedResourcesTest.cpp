/*
 * Opens the built configuration database once for the whole suite and follows its references
 * outwards: from templates to their kinds, fields and layout files, from texts to translation
 * tables, and from names to pictures. The static helpers turn records into plain Template values
 * that several tests share, while other tests start from resource folders or from fixed lists of
 * names. The tests only read, so they can run in any order. Failures carry the title, id or file
 * name concerned, since one loop covers many resources.
 */
#include "model/pictures/CardLayouts.h"
#include "model/text/StringUtil.h"
#include "platform/PropertyList.h"
#include "store/resources/BundleResources.h"
#include "store/crypto/Crypto.h"
#include "store/resources/LocaleManager.h"
#include "store/records/ManagedObject.h"
#include "store/records/ManagedObjectContext.h"
#include "store/records/RecordStore.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

// Checks the resources the build assembles (configuration database, layouts, tables, pictures, font) against each
// other, the way the application reads them.
namespace {

// Accepts upper-case hexadecimal only and is anchored at both ends, so a lower-case id or one with
// extra text around it fails.
const QRegularExpression kUuidForm(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));

// What a kind's default configuration says about one field. The tag comes from ORDER, and a layout
// entry must repeat both values exactly.
struct FieldDefinition {
    QString type;
    qint64 tag = 0;
};

// A flat copy of one template record joined with the fields of its kind, so tests needn't follow
// relations. The member order matters, because templates() fills it by position.
struct Template {
    QString id;
    QString title;
    QString layoutName;
    QString background;
    QString group;
    QString previewSet;
    // Keyed by field name. It is empty when the template has no type or its kind doesn't have
    // exactly one default configuration.
    QHash<QString, FieldDefinition> fields;
};

class ShippedResourcesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Fixes the region and language, so lookups in the tables don't depend on the settings of
        // the machine running the tests.
        LocaleManager::setSharedManager(std::make_unique<LocaleManager>(QStringLiteral("US"), QStringLiteral("en")));
        store = std::make_shared<RecordStore>(ManagedObjectModel::configModel());
        const QString path = BundleResources::pathForResource(QStringLiteral("QuiVernHD.sqlite"));
        // Checked before opening, so that a build that produced no database says so instead of
        // reporting an error from the store.
        ASSERT_FALSE(path.isEmpty()) << "the configuration database was not built";
        QString error;
        ASSERT_TRUE(store->open(path, &error)) << error.toStdString();
        context = ManagedObjectContext::create(store, ManagedObjectContext::ConcurrencyType::Confinement);
    }
    // Releases in the reverse order of setup: the context was created on the store and goes first.
    // Resetting the locale manager keeps the US English setting from reaching other suites in the
    // same process.
    static void TearDownTestSuite() {
        context.reset();
        store.reset();
        LocaleManager::resetSharedManager();
    }

    // A failed fetch and a fetch without matches both give an empty list. A loop over that list
    // would pass without checking anything, which is why the tests on kinds and layouts first
    // assert that it isn't empty.
    static QList<ManagedObjectPtr> fetch(const QString& entity, const Predicate& predicate = Predicate()) {
        const auto result = context->executeFetchRequest(FetchRequest{entity, predicate, {}});
        return result.value_or(QList<ManagedObjectPtr>());
    }

    // The name is held as bytes and is decrypted in place, using the record's ENCRYPT_DEVICE
    // value. A failure gives a null string, which the layout test then reports as an empty title.
    static QString decryptedTitle(const ManagedObjectPtr& item) {
        QByteArray data = item->bytesValue(QStringLiteral("ENC_ITEM_NAME"));
        if (!Crypto::decryptWithDeviceIDIfNecessary(data, item->stringValue(QStringLiteral("ENCRYPT_DEVICE")))) {
            return QString();
        }
        return QString::fromUtf8(data);
    }

    // Finds the fields through the kind's name: the default configuration is the ITEM record
    // marked "Y" whose type has that name.
    static QHash<QString, FieldDefinition> fieldsOfKind(const QString& kind) {
        QHash<QString, FieldDefinition> fields;
        const auto configs =
            fetch(QStringLiteral("ITEM"), Predicate::equal(QStringLiteral("IS_DEFAULT"), QStringLiteral("Y")) &&
                                              Predicate::equal(QStringLiteral("TYPE_REL.NAME"), kind));
        // With none or several there is no single definition to compare with. The empty result
        // makes the layout test report the template instead of picking one configuration at
        // random.
        if (configs.size() != 1) {
            return fields;
        }
        for (const auto& definition : configs.first()->objects(QStringLiteral("FIELD_REL"))) {
            // Inserting a name twice keeps only the later definition. The test on kinds checks the
            // records themselves, so a duplicate isn't hidden by this table.
            fields.insert(definition->stringValue(QStringLiteral("FIELD_NAME")),
                          {definition->stringValue(QStringLiteral("FIELD_TYPE")),
                           definition->integerValue(QStringLiteral("ORDER"))});
        }
        return fields;
    }

    // Templates are the ITEM records marked "P", as opposed to the "Y" of default configurations.
    // Each template with a type costs a further fetch for its fields, so tests call this once and
    // keep the list.
    static QList<Template> templates() {
        QList<Template> result;
        for (const auto& item :
             fetch(QStringLiteral("ITEM"), Predicate::equal(QStringLiteral("IS_DEFAULT"), QStringLiteral("P")))) {
            // Either relation may be missing. The null checks below turn that into an empty name
            // or an empty field table, which a test can report, rather than a null access here.
            const auto set = item->object(QStringLiteral("PREVIEW_SET"));
            const auto type = item->object(QStringLiteral("TYPE_REL"));
            // The values are matched to the members of Template by position. Several neighbours
            // are strings, so swapping two of them would still compile.
            result.append(
                {item->stringValue(QStringLiteral("ITEM_ID")), decryptedTitle(item),
                 item->stringValue(QStringLiteral("XIB_NAME")), item->stringValue(QStringLiteral("BackgroundImage")),
                 item->stringValue(QStringLiteral("CAT_NAME")),
                 set ? set->stringValue(QStringLiteral("NAME")) : QString(),
                 type ? fieldsOfKind(type->stringValue(QStringLiteral("NAME"))) : QHash<QString, FieldDefinition>()});
        }
        return result;
    }

    // Static because the suite setup runs without a test object; all tests of the suite share this
    // one open store and context.
    static inline std::shared_ptr<RecordStore> store;
    static inline std::shared_ptr<ManagedObjectContext> context;
};

TEST_F(ShippedResourcesTest, KindsKeepToFiftyFieldsWithUniqueNamesAndTags) {
    const auto configs =
        fetch(QStringLiteral("ITEM"), Predicate::equal(QStringLiteral("IS_DEFAULT"), QStringLiteral("Y")));
    ASSERT_FALSE(configs.isEmpty());
    // The comparison is case-sensitive, so both "URL" and "Url" have to be listed to be accepted.
    const QStringList knownTypes{"String",       "UserName",    "Long String", "AlphaNumeric ID",  "Numeric ID",
                                 "Phone Number", "Email",       "Password",    "Numeric Password", "URL",
                                 "Url",          "ImageButton", "Date",        "MonthYear",        "Time"};
    QSet<QString> kinds;
    for (const auto& config : configs) {
        const auto type = config->object(QStringLiteral("TYPE_REL"));
        // Fatal, because the next line reads the name through this pointer.
        ASSERT_TRUE(type);
        const QString kind = type->stringValue(QStringLiteral("NAME"));
        EXPECT_FALSE(kinds.contains(kind)) << "two default configurations for " << kind.toStdString();
        kinds.insert(kind);
        const auto fields = config->objects(QStringLiteral("FIELD_REL"));
        // Exactly fifty fields still pass; the fifty-first fails.
        EXPECT_LE(fields.size(), 50) << kind.toStdString();
        // Sets drop duplicates, so comparing their sizes with the number of fields below proves
        // uniqueness. With 12 fields of which two share an ORDER, there would be 11 tags and the
        // check would fail.
        QSet<QString> names;
        QSet<qint64> tags;
        for (const auto& field : fields) {
            names.insert(field->stringValue(QStringLiteral("FIELD_NAME")));
            tags.insert(field->integerValue(QStringLiteral("ORDER")));
            EXPECT_TRUE(knownTypes.contains(field->stringValue(QStringLiteral("FIELD_TYPE"))))
                << kind.toStdString() << " " << field->stringValue(QStringLiteral("FIELD_NAME")).toStdString();
            // A field without a list of choices leaves this empty. Otherwise the text must be a
            // key in the "Picker Value" table.
            const QString picker = field->stringValue(QStringLiteral("PossibleVals"));
            if (!picker.isEmpty()) {
                EXPECT_TRUE(LocaleManager::sharedManager().hasKey(picker, QStringLiteral("Picker Value")))
                    << picker.toStdString();
            }
        }
        EXPECT_EQ(names.size(), fields.size()) << kind.toStdString();
        EXPECT_EQ(tags.size(), fields.size()) << kind.toStdString();
        // Every kind carries the note, contact and web card.
        for (const char* name : {"addNote", "addContactName", "addContactPhone", "addContactMobile", "addContactEmail",
                                 "addWebsiteName", "addWebsiteUrl", "addWebsiteLogin", "addWebsitePassword"}) {
            EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << kind.toStdString() << " " << name;
        }
    }
}

// Joins three sources for each template: its record, the default configuration of its kind, and
// the layout file found under its id. Names, types and tags must agree, the frames must fit the
// card without overlapping, and the texts need entries in the translation tables.
TEST_F(ShippedResourcesTest, EveryTemplateHasALayoutNamingOnlyFieldsOfItsKind) {
    const auto all = templates();
    ASSERT_FALSE(all.isEmpty());
    // Maps a template id to the path of its layout file, so renaming either side breaks the link.
    const auto layoutFiles = CardLayouts::layoutFiles();
    // The bounds that frames are held against. A frame may touch the edge, but an empty one is
    // refused by contains(), which also catches a frame text that can't be read and comes back as
    // all zeros.
    const QRectF card(0, 0, CardLayouts::kLayoutWidth, CardLayouts::kLayoutHeight);
    for (const Template& t : all) {
        // Adds the title and id to each failure in this round of the loop, including those whose
        // own message names only a field.
        SCOPED_TRACE(t.title.toStdString() + " " + t.id.toStdString());
        EXPECT_TRUE(kUuidForm.match(t.id).hasMatch());
        EXPECT_FALSE(t.title.isEmpty());
        EXPECT_FALSE(t.fields.isEmpty()) << "the template's kind has no default configuration";
        // Fatal, since the rest of the round reads this file. It ends the whole test, so templates
        // after this one are not examined in that run.
        ASSERT_TRUE(layoutFiles.contains(t.id)) << "no layout in PreviewSet/";
        const auto layout = CardLayouts::layoutAtPath(layoutFiles.value(t.id));
        ASSERT_TRUE(layout.has_value());
        // The layout name is also the prefix of the label keys looked up below, so a mismatch here
        // would send those lookups to the wrong entries.
        EXPECT_EQ(layout->value(QStringLiteral("XIB_NAME")).toString(), t.layoutName);

        QSet<QString> shown;
        // Collects the frames of all entries on this card, both views included, so that each new
        // frame is compared with those placed before it. It starts empty for each template.
        QList<QPair<QString, QRectF>> occupied;
        for (const QVariant& value : layout->value(QStringLiteral("xibStructure")).toList()) {
            const QVariantMap entry = value.toMap();
            const QString name = entry.value(QStringLiteral("fieldName")).toString();
            // Fatal, because value() on an unknown name gives a default definition with an empty
            // type and tag 0, and the next two comparisons would report misleading differences.
            ASSERT_TRUE(t.fields.contains(name)) << "layout names unknown field " << name.toStdString();
            EXPECT_EQ(entry.value(QStringLiteral("type")).toString(), t.fields.value(name).type) << name.toStdString();
            EXPECT_EQ(entry.value(QStringLiteral("tag")).toLongLong(), t.fields.value(name).tag) << name.toStdString();
            shown.insert(name);
            for (const char* view : {"mainView", "associatedField"}) {
                const QVariantMap viewEntry = entry.value(QString::fromLatin1(view)).toMap();
                // An entry needn't have both views; an absent one reads as an empty map and takes
                // no room on the card.
                if (viewEntry.isEmpty()) {
                    continue;
                }
                const QRectF frame = StringUtil::CGRectFromString(viewEntry.value(QStringLiteral("frame")).toString());
                EXPECT_TRUE(card.contains(frame)) << name.toStdString() << " " << view << " leaves the card";
                // This includes the other view of the same field, so a label may not cover its own
                // value. Frames that only share an edge don't intersect: one ending at x = 100 and
                // one starting there pass.
                for (const auto& [other, rect] : occupied) {
                    EXPECT_FALSE(frame.intersects(rect)) << name.toStdString() << " overlaps " << other.toStdString();
                }
                occupied.append({name, frame});
                const QString label = viewEntry.value(QStringLiteral("text")).toString();
                // Only the text of this view is looked up as a label. The key is built from the
                // layout name and the text: "NormalCreditCard" with the label "Name" would need
                // "NormalCreditCard-L-Name" in the "XIB" table.
                if (QString::fromLatin1(view) == u"associatedField" && !label.isEmpty()) {
                    EXPECT_TRUE(LocaleManager::sharedManager().hasKey(
                        QStringLiteral("%1-L-%2").arg(t.layoutName, label), QStringLiteral("XIB")))
                        << label.toStdString();
                }
            }
            // Sample values are optional, but one that is given must be a key in the "Default
            // Value" table.
            const QString sample = entry.value(QStringLiteral("defaultEnglishValue")).toString();
            if (!sample.isEmpty()) {
                EXPECT_TRUE(LocaleManager::sharedManager().hasKey(sample, QStringLiteral("Default Value")))
                    << sample.toStdString();
            }
        }
        // Every field of the main card can be seen and edited on it.
        for (auto it = t.fields.begin(); it != t.fields.end(); ++it) {
            // Tags from 90 upwards are exempt: a field with tag 89 must appear in the layout, one
            // with tag 90 may be absent.
            if (it->tag < 90) {
                EXPECT_TRUE(shown.contains(it.key())) << it.key().toStdString() << " is missing from the layout";
            }
        }
    }
}

// Follows each template's title, group, preview group and background to the table or picture
// behind it, then checks the preview groups themselves.
TEST_F(ShippedResourcesTest, TemplatesReadThroughTheirTables) {
    const QStringList groups = [] {
        QStringList ids;
        const auto root =
            PropertyList::readFile(BundleResources::pathForResource(QStringLiteral("localizationCategories.plist")));
        // The ids are the values of the property list; its keys are ignored. A file that can't be
        // read becomes an empty map and so an empty list, which the assertion after the lambda
        // catches.
        for (const QVariant& value : root.value_or(QVariant()).toMap()) {
            ids.append(value.toString());
        }
        return ids;
    }();
    ASSERT_FALSE(groups.isEmpty());
    // The second source for group ids, taken from the database. A template's group has to be both
    // here and in the property list, so adding a group means changing the two together.
    QSet<QString> groupCategories;
    for (const auto& category : fetch(QStringLiteral("CATEGORY"))) {
        groupCategories.insert(category->stringValue(QStringLiteral("categoryId")));
    }
    for (const Template& t : templates()) {
        SCOPED_TRACE(t.title.toStdString());
        EXPECT_TRUE(LocaleManager::sharedManager().hasKey(t.title, QStringLiteral("Default Value")));
        EXPECT_TRUE(groups.contains(t.group));
        EXPECT_TRUE(groupCategories.contains(t.group));
        EXPECT_TRUE(LocaleManager::sharedManager().hasKey(t.previewSet, QStringLiteral("PreviewGroup")));
        // A background is optional. When there is one, its name first goes through the "XIB" table
        // and the translated text is the picture's file name, so the entry and the file must both
        // fit.
        if (!t.background.isEmpty()) {
            const QString file = LocaleManager::localizeString(t.background, QStringLiteral("XIB"));
            EXPECT_FALSE(BundleResources::pathForImageNamed(file).isEmpty()) << t.background.toStdString();
        }
    }
    // Template groups: each belongs to one of the three sections and has its picture.
    for (const auto& set : fetch(QStringLiteral("PREVIEW_SET"))) {
        const auto section = set->object(QStringLiteral("SECTION"));
        ASSERT_TRUE(section);
        EXPECT_TRUE(
            QStringList({"Wallet", "Computer", "Others"}).contains(section->stringValue(QStringLiteral("NAME"))));
        EXPECT_FALSE(BundleResources::pathForImageNamed(set->stringValue(QStringLiteral("ICON"))).isEmpty());
        // A preview group without templates fails, so removing the last template of a group means
        // removing the group too.
        EXPECT_FALSE(set->objects(QStringLiteral("ITEMS")).isEmpty())
            << set->stringValue(QStringLiteral("NAME")).toStdString();
    }
}

// These ids are fixed values, so a template recreated under a new id fails here even if its
// content is the same. The field names are matched exactly, including case and spaces; an empty
// list checks only that the template exists.
TEST_F(ShippedResourcesTest, TemplatesOtherFeaturesAskForByIdExist) {
    const struct {
        const char* id;
        QStringList fields;
    } expected[] = {
        {"A2C4C5CB-CCA2-48F9-8031-14CC112C350F", {"Url", "Username", "Password"}},
        {"B9EC9CBF-98C6-4658-AF9F-23A934D2FCE5", {"Network Name", "Password"}},
        {"72BC2FAE-9827-4E26-A226-3D287DF00103", {}},
        {"8835F353-40CE-4755-BB49-A52337454557", {}},
        {"29CC5472-41D8-4FD6-9EAE-1501E9BE4216", {}},
    };
    const auto all = templates();
    for (const auto& e : expected) {
        const auto it =
            std::find_if(all.begin(), all.end(), [&](const Template& t) { return t.id == QLatin1String(e.id); });
        // Fatal, because the fields are read through this iterator and the end iterator can't be
        // dereferenced.
        ASSERT_NE(it, all.end()) << e.id;
        for (const QString& field : e.fields) {
            EXPECT_TRUE(it->fields.contains(field)) << e.id << " " << field.toStdString();
        }
    }
    const QStringList layoutNames = [&] {
        QStringList names;
        for (const Template& t : all) {
            names.append(t.layoutName);
        }
        return names;
    }();
    // These are matched by layout name instead of id, so any template using the layout satisfies
    // the check.
    for (const char* layout :
         {"Generic_Picture", "NormalCreditCard", "PlatinumCreditCard", "LoginAppleID", "LoginAppleStore"}) {
        EXPECT_TRUE(layoutNames.contains(QString::fromLatin1(layout))) << layout;
    }
}

// Reads each file of the folder as a property list and checks that it could become a CATEGORY
// record: known attributes, convertible values, a unique id, texts and existing pictures.
TEST_F(ShippedResourcesTest, DefaultCategoriesAreCategoryFilesWithTranslatedNames) {
    const QStringList files = BundleResources::filesInDirectory(QStringLiteral("defaultCategories"));
    ASSERT_FALSE(files.isEmpty());
    // Taken from the user model, not from the configuration model the suite's store was opened
    // with, so an attribute known only to the latter is not accepted.
    const EntityDescription* category = ManagedObjectModel::userModel().entity(QStringLiteral("CATEGORY"));
    ASSERT_TRUE(category);
    QSet<QString> ids;
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const auto root =
            PropertyList::readFile(BundleResources::pathForResource(file, QStringLiteral("defaultCategories")));
        ASSERT_TRUE(root.has_value());
        const QVariantMap map = root->toMap();
        EXPECT_EQ(map.value(QStringLiteral("class")).toString(), QStringLiteral("CATEGORY"));
        for (auto it = map.begin(); it != map.end(); ++it) {
            // "class" names the entity and is not one of its attributes, so it is left out of the
            // attribute check.
            if (it.key() != u"class") {
                // Fatal, because the next check reads the attribute's type through this pointer.
                ASSERT_TRUE(category->attribute(it.key())) << it.key().toStdString();
                // The converted value is thrown away; only whether the conversion succeeds
                // matters.
                QVariant coerced;
                EXPECT_TRUE(EntityDescription::coerceValue(category->attribute(it.key())->type, it.value(), &coerced))
                    << it.key().toStdString();
            }
        }
        const QString id = map.value(QStringLiteral("categoryId")).toString();
        EXPECT_TRUE(kUuidForm.match(id).hasMatch());
        // The set spans all files, so a category copied to a new file without a new id is caught
        // at the second file.
        EXPECT_FALSE(ids.contains(id));
        ids.insert(id);
        for (const char* key : {"NAME", "DESC", "HELP_TEXT"}) {
            const QString text = map.value(QString::fromLatin1(key)).toString();
            EXPECT_FALSE(text.isEmpty()) << key;
            // The text in the file serves as the key into the "categories" table, and neither the
            // key nor what comes back may be empty.
            EXPECT_FALSE(LocaleManager::localizeString(text, QStringLiteral("categories")).isEmpty()) << key;
        }
        EXPECT_FALSE(BundleResources::pathForImageNamed(map.value(QStringLiteral("ICON")).toString()).isEmpty());
        EXPECT_FALSE(BundleResources::pathForImageNamed(map.value(QStringLiteral("BACKGROUND")).toString()).isEmpty());
    }
}

TEST_F(ShippedResourcesTest, EveryPictureNameTheProgramUsesResolves) {
    // Some names have no extension, such as "IconCategory_WebGlobe", so the lookup must find a
    // picture by its bare name as well. Names are spelled as the files are, and correcting one
    // here alone would break the match.
    QStringList names{"IconCategory_Box.png",
                      "IconCategory_Search.png",
                      "IconCategory_Favorites.png",
                      "IconCategory_Construction.png",
                      "IconCategory_Photos.png",
                      "IconCategory_Camera.png",
                      "IconCategory_BlueNotePad.png",
                      "IconCategory_Folder-66.png",
                      "IconCategory_WebGlobe",
                      "IconSectionCategory_iPad.png",
                      "IconSectionCategory_SmartView.png",
                      "IconType_Generic.png",
                      "IconType_WiFi.png",
                      "IconType_email",
                      "MenuIcon_Wallet.png",
                      "MenuIcon_Login.png",
                      "MenuIcon_AllPurpose.png",
                      "Home_BK_Landscape_ItemsBg.png",
                      "All_WT_Landscape_ItemsBg.png",
                      "Card_Not_Supported.png",
                      "NoImage-rectangle.png",
                      "Warning.png",
                      "toolBarBackground.png",
                      "ExternalAccount_DropBox.png",
                      "ExternalAccount_iCloud.png",
                      "DisplayListButton.png",
                      "DisplayThumbnailsButton.png",
                      "DisplayFullScreenButton.png",
                      "HistoryDashboard_viewmode.png",
                      "StrengthDashboard_viewmode.png",
                      "LoginDashboard_viewmode.png",
                      "SizeDashboard_viewmode.png",
                      "Icon_FourDigit.png",
                      "Icon_Login_WexDot.png",
                      "Icon_LongPassword.png",
                      "Icon_Pattern.png",
                      "Icon_RotaryLock.png",
                      "Icon_Localization",
                      "Icon_unknownThief",
                      "WhiteBookShadowIpad.png",
                      "WhiteBookMaskIpad.png",
                      "VideoShadowIpad.png",
                      "VideoMaskIpad.png",
                      "PictureShadowIpad.png",
                      "PictureMaskIpad.png"};
    for (const char* section : {"iPad", "iPhone", "Mac", "Android", "iCloud", "DropBox", "SmartView"}) {
        names.append(QStringLiteral("IconSectionCategory_%1-dark.png").arg(QLatin1String(section)));
    }
    // Combines 11 states with 2 devices into 22 names, for example
    // "CardStatusMissingKey_iPad.png". A new state therefore needs a picture for both devices.
    for (const char* status :
         {"UnknowAsNotAuthenticated", "MissingKey", "ThumbnailMissing", "ThumbnailMissingIcloud",
          "ThumbnailMissingDropBox", "CacheThumbnailErrorInGeneration", "FileiCloudNeedToBeDownloaded",
          "iCloudFileDownloading", "FileiCloudNeedToBeUploaded", "iCloudFileUploading", "iCloudFileInConflict"}) {
        for (const char* device : {"iPad", "iPhone"}) {
            names.append(QStringLiteral("CardStatus%1_%2.png").arg(QLatin1String(status), QLatin1String(device)));
        }
    }
    for (const char* doc : {"Keynote", "MSExcel", "MSPowerpoint", "MSWord", "Numbers", "Pages", "other", "txt"}) {
        names.append(QStringLiteral("doctypeIcon_%1.png").arg(QLatin1String(doc)));
    }
    // Both ends count, so there are six levels, each with a gauge and a slider picture: 12 names.
    for (int level = 0; level <= 5; ++level) {
        names.append(QStringLiteral("GaugeSafe_%1.png").arg(level));
        names.append(QStringLiteral("Slider_GaugeSafe_%1.png").arg(level));
    }
    // No condition is given, so templates and default configurations both contribute the icon they
    // name.
    for (const auto& item : fetch(QStringLiteral("ITEM"))) {
        names.append(item->stringValue(QStringLiteral("defaultIcon")));
    }
    for (const QString& name : names) {
        EXPECT_FALSE(BundleResources::pathForImageNamed(name).isEmpty()) << name.toStdString();
    }
    // These two are looked up as plain resources in their own folder, not by picture name, so
    // moving them elsewhere fails even if the pictures still exist.
    EXPECT_FALSE(BundleResources::pathForResource(QStringLiteral("item_default_icon_appleid.jpg"),
                                                  QStringLiteral("DefaultIcons"))
                     .isEmpty());
    EXPECT_FALSE(
        BundleResources::pathForResource(QStringLiteral("item_default_icon_wifi.jpg"), QStringLiteral("DefaultIcons"))
            .isEmpty());
}

// Starts from the small backgrounds and looks for the large partner of each. A large background
// without a small one goes unnoticed.
TEST_F(ShippedResourcesTest, CardBackgroundsComeInPairsAndCoverTheLabelRules) {
    const QStringList small = BundleResources::filesInDirectory(QString(), {QStringLiteral("*_XibSMBackground*.png")});
    ASSERT_FALSE(small.isEmpty());
    // A name containing both "_WT_" and "_WTF_" sets this flag; one with neither or just one of
    // them sets the other. At least one background of each sort must exist.
    bool dark = false;
    bool light = false;
    for (const QString& name : small) {
        // The partner's name is the same without "SM": "A_XibSMBackground1.png" needs
        // "A_XibBackground1.png". The removal works on a copy, since it changes the string in
        // place and takes out each "SM" it finds.
        EXPECT_FALSE(BundleResources::pathForResource(QString(name).remove(QStringLiteral("SM"))).isEmpty())
            << name.toStdString();
        (name.contains(QStringLiteral("_WT_")) && name.contains(QStringLiteral("_WTF_")) ? dark : light) = true;
    }
    EXPECT_TRUE(dark);
    EXPECT_TRUE(light);
}

TEST_F(ShippedResourcesTest, IconFontCarriesOurOwnMarks) {
    const QString path = BundleResources::pathForResource(QStringLiteral("icomoon.ttf"));
    // The font is an optional product of the build, so its absence skips the test rather than
    // failing it.
    if (path.isEmpty()) {
        GTEST_SKIP() << "built without the font tools; the system's icon set stands in";
    }
    const int id = QFontDatabase::addApplicationFont(path);
    // Qt answers -1 when it can't load a font, and an id like that has no families to ask for.
    ASSERT_GE(id, 0);
    // The font is requested by family name below. If the file registered another name, Qt would
    // substitute a different font and the glyph checks would say nothing about this one.
    EXPECT_TRUE(QFontDatabase::applicationFontFamilies(id).contains(QStringLiteral("icomoon")));
    QFont font(QStringLiteral("icomoon"));
    // Without this, Qt may take a missing character from another font, and inFont() could then
    // succeed for a mark that this font lacks.
    font.setStyleStrategy(QFont::NoFontMerging);
    const QFontMetricsF metrics(font);
    // Eight code points, both ends included, at the start of Unicode's private use area, where no
    // standard character could stand in for a missing mark. A failure prints the code in decimal,
    // 57344 for the first.
    for (char16_t cp = 0xE000; cp <= 0xE007; ++cp) {
        EXPECT_TRUE(metrics.inFont(QChar(cp))) << int(cp);
    }
    EXPECT_TRUE(metrics.inFont(QChar(0xF023)));
}

} // namespace
