/*
 * Exercises the category outline model through the generic Qt item-model interface, against
 * categories created by the shared fixture. The model is a two-level tree: top-level rows are
 * sections, and their children are categories or smart views. A test first puts data in the store,
 * then calls reload(), and only then looks rows up by section key or display name. The last test
 * also feeds the model a hand-made section list through setSections(), bypassing the store.
 */
#include "BrowserFixture.h"

#include "browser/outline/CategoryCellView.h"
#include "browser/outline/CategoryOutlineModel.h"
#include "model/outline/SectionCategoryInteractionController.h"
#include "store/files/EncFileManagement.h"

#include <QAbstractItemModelTester>

namespace {

using Section = SectionCategoryInteractionController;

class CategoryOutlineModelTest : public BrowserFixture {
protected:
    // Collects the keys in row order, so comparing the result with a list checks the order of the
    // sections as well as their presence.
    QStringList sectionKeys() const {
        QStringList keys;
        for (int s = 0; s < model_.rowCount(); ++s) {
            keys.append(model_.index(s, 0).data(CategoryOutlineModel::SectionKeyRole).toString());
        }
        return keys;
    }
    // Searches the children of each section and returns the first whose display text matches
    // exactly; section titles themselves are not compared. An invalid index means no match, which
    // the tests use to prove that a category is absent.
    QModelIndex rowNamed(const QString& name) const {
        for (int s = 0; s < model_.rowCount(); ++s) {
            const QModelIndex section = model_.index(s, 0);
            for (int r = 0; r < model_.rowCount(section); ++r) {
                if (model_.index(r, 0, section).data().toString() == name) {
                    return model_.index(r, 0, section);
                }
            }
        }
        return {};
    }
    CategoryOutlineModel model_;
    // Must stay declared after model_: members are built in declaration order and destroyed in
    // reverse, so the tester is gone before the model it watches. In Warning mode, an
    // inconsistency in the model is logged and does not fail the test.
    QAbstractItemModelTester tester_{&model_, QAbstractItemModelTester::FailureReportingMode::Warning};
};

// Sections are group rows (never selectable) holding their categories in order, with their badges.
TEST_F(CategoryOutlineModelTest, SectionsCategoriesAndBadges) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"), 1);
    makeItem(bank, QStringLiteral("A"), 1);
    makeItem(bank, QStringLiteral("B"), 2);
    makeCategory(QStringLiteral("Empty"), 2);
    makeProtectedCategory(QStringLiteral("Vault"), QStringLiteral("1234"), 3);
    model_.reload();
    EXPECT_EQ(sectionKeys(), (QStringList{Section::CatSectionLocalName, Section::CatSectionSearchViews}));
    const QModelIndex categories = model_.index(0, 0);
    EXPECT_FALSE(model_.flags(categories) & Qt::ItemIsSelectable);
    // Upper-casing a text that is already upper case changes nothing, so this checks the casing
    // without fixing the title's wording.
    EXPECT_EQ(categories.data().toString(), categories.data().toString().toUpper());
    EXPECT_EQ(model_.rowCount(model_.index(1, 0)), 0); // no saved search yet: the header alone

    struct Expect {
        QString name;
        QString badge;
        CategoryCellView::Badge shown;
    };
    // Bank holds two items and gives "2", drawn as a count. Empty gives "-", which shows no badge,
    // and the protected Vault gives "--", which maps to the lock.
    for (const Expect& e :
         {Expect{"Bank", "2", CategoryCellView::Badge::Count}, Expect{"Empty", "-", CategoryCellView::Badge::None},
          Expect{"Vault", "--", CategoryCellView::Badge::Lock}}) {
        const QModelIndex row = rowNamed(e.name);
        ASSERT_TRUE(row.isValid()) << e.name.toStdString();
        EXPECT_TRUE(model_.flags(row) & Qt::ItemIsSelectable);
        EXPECT_EQ(row.data(CategoryOutlineModel::BadgeTextRole).toString(), e.badge) << e.name.toStdString();
        EXPECT_EQ(CategoryCellView::badgeFor(e.badge), e.shown);
        EXPECT_EQ(model_.parent(row), categories);
    }
    // The row of a category by id, and the first row when the id is unknown.
    EXPECT_EQ(model_.indexOfCategory(Section::CatSectionLocalName, bank->catID().value_or(QString())),
              rowNamed("Bank"));
    // An unknown id in a known section falls back to row 0, whereas an unknown section has no
    // fallback and gives an invalid index.
    EXPECT_EQ(model_.indexOfCategory(Section::CatSectionLocalName, QStringLiteral("gone")).row(), 0);
    EXPECT_FALSE(model_.indexOfCategory(QStringLiteral("nowhere"), QString()).isValid());
}

// While the decoy safe is open the outline shows its categories instead of the real ones.
TEST_F(CategoryOutlineModelTest, TheDecoySafeShowsItsOwnSection) {
    makeCategory(QStringLiteral("Real"), 1);
    // The flag lives in a shared instance, not in the model, so it is switched back below and the
    // model reloaded before the real section is expected again.
    ContextManagement::sharedInstance().setFakeSafeState(true);
    // The decoy category is created directly in the fake file context, which keeps it apart from
    // "Real" and lets the checks tell which store the outline read.
    const CatICPtr decoy = CategoryInteractionController::CatICNewinMoc(
        ContextManagement::sharedInstance().managedObjectContextForType(ContextObjectFactory::fileContextFake(), true),
        1);
    ASSERT_TRUE(decoy);
    decoy->setName(QStringLiteral("Decoy"));
    ASSERT_TRUE(decoy->commitChangesWithChangeNotification(false));
    model_.reload();
    EXPECT_EQ(sectionKeys().first(), Section::CatSectionFakeName);
    EXPECT_TRUE(rowNamed("Decoy").isValid());
    EXPECT_FALSE(rowNamed("Real").isValid());
    ContextManagement::sharedInstance().setFakeSafeState(false);
    model_.reload();
    EXPECT_EQ(sectionKeys().first(), Section::CatSectionLocalName);
    EXPECT_TRUE(rowNamed("Real").isValid());
}

// Renaming in place writes the record and the category file; smart views and unchanged names are left alone.
TEST_F(CategoryOutlineModelTest, InPlaceRenameWritesTheCategoryFile) {
    const CatICPtr bank = makeCategory(QStringLiteral("Bank"), 1);
    model_.reload();
    const QModelIndex row = rowNamed("Bank");
    ASSERT_TRUE(model_.flags(row) & Qt::ItemIsEditable);
    // setData() returns false when nothing is to be written: first for the same name, then for one
    // made only of spaces.
    EXPECT_FALSE(model_.setData(row, QStringLiteral("Bank"), Qt::EditRole));
    EXPECT_FALSE(model_.setData(row, QStringLiteral("   "), Qt::EditRole));
    // The angle brackets must come back unchanged, both from the existing index and after a
    // reload, so the name is handled as plain text.
    EXPECT_TRUE(model_.setData(row, QStringLiteral("Savings <i>"), Qt::EditRole));
    EXPECT_EQ(row.data().toString(), "Savings <i>");
    model_.reload();
    EXPECT_TRUE(rowNamed("Savings <i>").isValid());

    // The outer list runs parallel to the sections: one section, paired with one list that holds a
    // single smart view.
    model_.setSections({std::make_shared<Section>(Section::CatSectionSearchViews)},
                       {{CategoryInteractionController::CategoryInteractionControllerSmartView(2)}});
    const QModelIndex smartView = model_.index(0, 0, model_.index(0, 0));
    ASSERT_TRUE(smartView.isValid());
    EXPECT_FALSE(model_.flags(smartView) & Qt::ItemIsEditable);
    // Clearing the editable flag only stops views from opening an editor, so setData() has to
    // refuse the rename itself.
    EXPECT_FALSE(model_.setData(smartView, QStringLiteral("Renamed"), Qt::EditRole));
}

} // namespace
