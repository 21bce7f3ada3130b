/*
 * Feeds picture names and a fake item to the two classes and compares the grouped sections and the
 * list of faces with results worked out by hand. The catalogue is tested twice: once from a
 * made-up listing that mixes the awkward names, and once from the shipped resources, where each
 * offered picture must decode. The face test uses an item that records the calls it receives, so
 * routing can be seen without a store behind it.
 */
#include "model/items/SubItemInteractionController.h"
#include "model/pictures/BackgroundCardManager.h"
#include "store/files/iOSMacImage.h"

#include <gtest/gtest.h>

namespace {

// Flattens a section into "fileName|miniature" strings, so one list comparison checks the pairing,
// the order and the absence of extra entries. A missing key would show up as an empty half.
QStringList itemsOf(const QVariantMap& section) {
    QStringList names;
    for (const QVariant& entry : section.value("catItems").toList()) {
        names.append(entry.toMap().value("fileName").toString() + "|" + entry.toMap().value("miniature").toString());
    }
    return names;
}

TEST(BackgroundCardManagerTest, CatalogueGroupsPicturesByTheFirstSectionIdOfTheirName) {
    const QStringList listing{
        "Card_Colorful_Red_XibSMBackground.png",
        "Card_Colorful_Red_XibBackground.png",     // full-size twin: not listed itself
        "Card_Simple_Objects_XibSMBackground.PNG", // "Simple" comes first
        "Card_SMOOTH_Blue_XibSMBackground.png",    // every "SM" goes
        "Card_Objects_Wallet_XibSMBackground.svg", // not a png
        "IconCategory_Box.png",
    };
    const QVariantList sections = BackgroundCardManager::backgroundBySection(listing);
    // Seven is the six fixed sections plus "Other", which appears because the SMOOTH picture
    // matches no section id. The check has to stop the test on failure, since sections[6] is read
    // below.
    ASSERT_EQ(sections.size(), 7);
    QStringList ids;
    for (const QVariant& s : sections) {
        ids.append(s.toMap().value("id").toString());
    }
    EXPECT_EQ(ids, BackgroundCardManager::sectionIds());
    EXPECT_EQ(itemsOf(sections[0].toMap()),
              QStringList{"Card_Simple_Objects_XibBackground.PNG|Card_Simple_Objects_XibSMBackground.PNG"});
    EXPECT_EQ(itemsOf(sections[1].toMap()),
              QStringList{"Card_Colorful_Red_XibBackground.png|Card_Colorful_Red_XibSMBackground.png"});
    // Taking "SM" out of the miniature's name gives the full-size name. It goes from SMOOTH as
    // well as from XibSMBackground, hence "Card_OOTH_Blue_XibBackground.png" beside an unchanged
    // miniature.
    EXPECT_EQ(itemsOf(sections[6].toMap()),
              QStringList{"Card_OOTH_Blue_XibBackground.png|Card_SMOOTH_Blue_XibSMBackground.png"});
    EXPECT_FALSE(sections[0].toMap().value("catDesc").toString().isEmpty());
    // The lookup is given the full-size name, which is the fileName of an entry and not its
    // miniature. A name found in no section gives an empty map.
    EXPECT_EQ(
        BackgroundCardManager::getCategoryForFileName("Card_Colorful_Red_XibBackground.png", sections).value("id"),
        "Colorful");
    EXPECT_TRUE(BackgroundCardManager::getCategoryForFileName("nothing.png", sections).isEmpty());

    // Without any picture for "Other" (or any at all) six sections remain.
    EXPECT_EQ(BackgroundCardManager::backgroundBySection(QStringList{listing[0]}).size(), 6);
    EXPECT_EQ(BackgroundCardManager::backgroundBySection(QStringList{}).size(), 6);
}

// Every shipped background offered in the chooser has both its miniature and its full-size picture among the
// resources, and each decodes: choosing one can never leave a card without its background.
TEST(BackgroundCardManagerTest, ShippedBackgroundsAllHaveTheirFullSizePicture) {
    const QVariantList entries = BackgroundCardManager::backgroundOrderBySection();
    ASSERT_FALSE(entries.isEmpty());
    for (const QVariant& value : entries) {
        const QVariantMap entry = value.toMap();
        for (const char* key : {"fileName", "miniature"}) {
            const QString name = entry.value(QLatin1String(key)).toString();
            SCOPED_TRACE(name.toStdString());
            EXPECT_FALSE(iOSMacImage::imageNamed(name).isNull());
        }
    }
}

// Stands in for a real item. The context and the second-document flag are plain fields, so a test
// can change them between calls, and "calls" keeps the order in which content arrives.
struct FakeItem : SubItemInteractionController::Item {
    QString context = "FileContextDefault";
    bool second = false;
    QStringList calls;
    QString contextName() const override { return context; }
    bool hasFileDocument2() const override { return second; }
    void setValueForDataContent(const QVariantMap&) override { calls.append("main"); }
    void setValueForNoteContent(const QVariantMap&) override { calls.append("note"); }
};

TEST(SubItemInteractionControllerTest, FacesModesAndRouting) {
    auto item = std::make_shared<FakeItem>();
    QList<int> types;
    for (const auto& face : SubItemInteractionController::subItemICs(item)) {
        types.append(face.type());
    }
    EXPECT_EQ(types, (QList<int>{0, 1}));
    item->second = true;
    types.clear();
    for (const auto& face : SubItemInteractionController::subItemICs(item)) {
        types.append(face.type());
        face.setValueForDataContent({});
    }
    // With a second document, face 2 goes between the main face 0 and the note face 1. The list is
    // built again after the flag changes, as the first one had two faces.
    EXPECT_EQ(types, (QList<int>{0, 2, 1}));
    EXPECT_EQ(item->calls, (QStringList{"main", "note"})); // the second face takes nothing

    const struct {
        const char* store;
        int type;
        bool creation, review, toolbar;
    } cases[] = {
        {"FileContextDefault", 0, false, false, true},
        {"FileContextDefault", 1, false, false, false},
        {"FileContextConfig", 0, true, false, false},
        {"FileContextExternalImport", 0, false, true, false},
    };
    // The context decides the mode: Config means creation, ExternalImport means review. The
    // toolbar needs both the default context and face 0, so the note face in that same context has
    // none.
    for (const auto& c : cases) {
        item->context = c.store;
        const auto face = SubItemInteractionController::subItemRelatedTo(item, c.type);
        EXPECT_EQ(face.isInCreationMode(), c.creation) << c.store;
        EXPECT_EQ(face.isInReviewModeForImport(), c.review) << c.store;
        EXPECT_EQ(face.isToolBarVisible(), c.toolbar) << c.store << c.type;
    }
}

} // namespace
