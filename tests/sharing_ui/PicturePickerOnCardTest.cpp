#include "../backup_ui/BackupWindowsFixture.h"

#include "browser/detail/FieldViewController.h"
#include "browser/detail/FullSizeCardView.h"
#include "browser/detail/MacItemDetailCollectionController.h"
#include "browser/detail/SubItemViewPrototype.h"
#include "sharing/ui/GoogleViewController.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>

namespace {

const QString kPickerContactTemplate = QStringLiteral("A6F2C9E8-1D4B-4F73-9C6A-7E3B2D8F5AFE");

// A contact (its card has a picture field) shown in the detail panel, with the picture search the application
// installs; no search service is set, so the picker offers a file of this computer.
class PicturePickerOnCardTest : public BackupWindowsFixture {
protected:
    void SetUp() override {
        BackupWindowsFixture::SetUp();
        PictureSearchInstaller::install();
        CatICPtr category = makeCategory(QStringLiteral("People"));
        contact_ = ItemInterationController::createNewItemInterationControllerIntoCatIC(
            category, templateIC(kPickerContactTemplate));
        ASSERT_TRUE(contact_);
        contact_->setItemInNormalState();
        ASSERT_TRUE(contact_->setTitle(QStringLiteral("Ann Lee")));
        ASSERT_TRUE(contact_->commitChangesWithChangeNotification(false));
        panel_.resize(700, 800);
        panel_.setItemIC(contact_);
        ASSERT_TRUE(panel_.setIsInEditMode(true));
    }
    ~PicturePickerOnCardTest() override { PictureSearchServices::setInstance(nullptr); }

    // The picture field of the panel's first face.
    FieldViewController* pictureField() const {
        if (panel_.faceItems().isEmpty())
            return nullptr;
        for (FieldViewController* field : panel_.faceItems().first()->cardView()->fieldViewControllers())
            if (!field->isTextField())
                return field;
        return nullptr;
    }
    // Clicks the field's picture and answers the picker that opens.
    GoogleViewController* openPicker() {
        FieldViewController* field = pictureField();
        if (!field || !field->pictureButton())
            return nullptr;
        QTest::mouseClick(field->pictureButton(), Qt::LeftButton);
        return qobject_cast<GoogleViewController*>(manager().popoverContent());
    }

    ItemICPtr contact_;
    MacItemDetailCollectionController panel_;
};

TEST_F(PicturePickerOnCardTest, ThePickerStartsFromTheTitleBeingTyped) {
    GoogleViewController* picker = openPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->searchField()->text(), QStringLiteral("Ann Lee"));
    manager().closePopover();

    // A title typed but not saved yet is what the search is about.
    panel_.titleInEditMode()->setText(QStringLiteral("Ann Lee-Smith"));
    picker = openPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->searchField()->text(), QStringLiteral("Ann Lee-Smith"));
    manager().closePopover();

    // A face that no panel tells of a typed title proposes the search for the item's title.
    SubItemViewPrototype face;
    face.setRepresentedObject(contact_->subItemICs().first(), contact_, true);
    EXPECT_EQ(face.cardView()->searchingTextForGoogle(), QStringLiteral("Ann Lee icon"));
    face.setSearchingTextSource([] { return QStringLiteral("  "); });
    EXPECT_EQ(face.searchingTextForGoogle(), QStringLiteral("Ann Lee icon")) << "a blank title is no search";
}

TEST_F(PicturePickerOnCardTest, APictureChosenFromAFileIsStoredOnTheCard) {
    // Until a picture is chosen, the card hands back none: the kind's picture is not stored as the item's own.
    ASSERT_FALSE(contact_->getIcon().isNull());
    ASSERT_TRUE(pictureField());
    EXPECT_TRUE(pictureField()->toAdditionnalInfo().isEmpty());

    GoogleViewController* picker = openPicker();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->statusLabel()->text().startsWith(QStringLiteral("No picture search service is set")));
    const QString file = QDir(outside_.path()).filePath(QStringLiteral("ann.png"));
    QImage portrait(60, 80, QImage::Format_ARGB32);
    portrait.fill(QColor(200, 30, 40));
    ASSERT_TRUE(portrait.save(file));
    picker->useFile(file);
    EXPECT_FALSE(manager().popoverContent()) << "choosing closes the picker";

    // Leaving edit mode saves the card; the item read back from its store has the picture.
    ASSERT_TRUE(panel_.setIsInEditMode(false));
    const ItemICPtr stored = ItemInterationController::ItemInterationControllerWithItem(contact_->dbItem());
    ASSERT_TRUE(stored);
    const QImage icon = stored->getIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixelColor(icon.width() / 2, icon.height() / 2).red(), 200);
}

} // namespace
