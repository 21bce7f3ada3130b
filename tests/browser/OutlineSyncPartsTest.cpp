#include "browser/BrowserFixture.h"

#include "browser/outline/CategoryCellView.h"
#include "browser/outline/CategoryOutlineModel.h"
#include "browser/outline/RootContentController.h"
#include "common/TestSupport.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "shell/toolkit/NSTableCellViewHeader.h"
#include "store/files/iOSMacImage.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QTreeView>

namespace {

// The outline over the fixture's local store and a cloud-folder store shared with other devices, each with one
// category.
class OutlineSyncPartsTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        ContextManagement& registry = ContextManagement::sharedInstance();
        ASSERT_TRUE(registry.userDropboxManagedObjectContextWithAccountID(QStringLiteral("acct1"), false));
        ASSERT_TRUE(testsupport::waitUntil([&] { return registry.userAvailableFileContext().size() == 2; }));
        for (const ContextObjectPtr& store : registry.userAvailableFileContext()) {
            if (store->shareAcrossMultipleDevice())
                cloud_ = store;
        }
        ASSERT_TRUE(cloud_);
        cloud_->setIsInSynch(true);
        makeCategory(QStringLiteral("Home"), 1);
        CatICPtr shared = CategoryInteractionController::CatICNewinMoc(cloud_->moc(), 2);
        shared->setName(QStringLiteral("Family"));
        shared->setDescription(QStringLiteral("Shared with Anna"));
        ASSERT_TRUE(shared->commitChangesWithChangeNotification(false));
        outline_ = std::make_unique<RootContentController>();
        outline_->resize(260, 400);
        outline_->show();
        outline_->refreshData();
    }
    void TearDown() override {
        outline_.reset();
        if (cloud_)
            cloud_->stopSynchronization();
        BrowserFixture::TearDown();
    }

    // The row of the category of that name, in the categories section.
    QModelIndex rowNamed(const QString& name) const {
        CategoryOutlineModel* model = outline_->model();
        for (int s = 0; s < model->sectionCount(); ++s) {
            const QModelIndex section = model->index(s, 0);
            for (int r = 0; r < model->rowCount(section); ++r) {
                if (model->index(r, 0, section).data().toString() == name)
                    return model->index(r, 0, section);
            }
        }
        return {};
    }
    int sectionRow(const QString& key) const {
        for (int s = 0; s < outline_->model()->sectionCount(); ++s) {
            if (outline_->model()->sectionAt(s)->sectionKey() == key)
                return s;
        }
        return -1;
    }
    NSTableCellViewHeader* header(const QString& key) const { return outline_->headerOfSection(sectionRow(key)); }
    static void post(const QString& name) {
        NotificationCenter::defaultCenter().post(name);
        QCoreApplication::processEvents();
    }

    ContextObjectPtr cloud_;
    std::unique_ptr<RootContentController> outline_;
};

// A category of a shared store shows its name over its description and the store's synchronisation picture (the
// light one on a selected row); a local category shows its name alone; a shared store out of synchronisation
// shows no picture.
TEST_F(OutlineSyncPartsTest, ASharedStoresCategoryShowsItsDescriptionAndTheSyncPicture) {
    const QModelIndex shared = rowNamed(QStringLiteral("Family"));
    const QModelIndex local = rowNamed(QStringLiteral("Home"));
    ASSERT_TRUE(shared.isValid());
    ASSERT_TRUE(local.isValid());
    EXPECT_EQ(shared.parent(), local.parent()); // one categories section for every store

    const CategoryCellView::RowContent plain = CategoryCellView::contentFor(shared, false);
    EXPECT_TRUE(plain.shared);
    EXPECT_EQ(plain.mainText, QStringLiteral("Family"));
    EXPECT_TRUE(plain.largeMainText.isEmpty());
    EXPECT_EQ(plain.detail, QStringLiteral("Shared with Anna"));
    EXPECT_EQ(plain.syncImage, QStringLiteral("DropBoxSyncTag"));
    EXPECT_EQ(CategoryCellView::contentFor(shared, true).syncImage, QStringLiteral("DropBoxSyncTag-selected"));
    for (const QString& picture : {QStringLiteral("DropBoxSyncTag"), QStringLiteral("DropBoxSyncTag-selected"),
                                   QStringLiteral("iCloudSyncTag"), QStringLiteral("iCloudSyncTag-selected")})
        EXPECT_FALSE(iOSMacImage::imageNamed(picture).isNull()) << picture.toStdString();

    const CategoryCellView::RowContent alone = CategoryCellView::contentFor(local, false);
    EXPECT_FALSE(alone.shared);
    EXPECT_EQ(alone.largeMainText, QStringLiteral("Home"));
    EXPECT_TRUE(alone.mainText.isEmpty());
    EXPECT_TRUE(alone.syncImage.isEmpty());

    // Without a description the second line names the store; out of synchronisation the picture goes.
    auto family = shared.data(CategoryOutlineModel::CategoryRole).value<CategoryOutlineModel::CategoryPtr>();
    family->setDescription(QString());
    cloud_->setIsInSynch(false);
    const CategoryCellView::RowContent paused = CategoryCellView::contentFor(shared, false);
    EXPECT_EQ(paused.detail, cloud_->displayName());
    EXPECT_TRUE(paused.syncImage.isEmpty());
}

// Section headers carry their glyph and title; the categories section's indicator runs between the two
// notifications of synchronisation's activity, the saved-search section's never does, and a header made again by
// a refresh while synchronisation works starts running.
TEST_F(OutlineSyncPartsTest, SectionIndicatorFollowsTheNetworkNotifications) {
    NSTableCellViewHeader* categories = header(SectionCategoryInteractionController::CatSectionLocalName);
    NSTableCellViewHeader* searches = header(SectionCategoryInteractionController::CatSectionSearchViews);
    ASSERT_TRUE(categories);
    ASSERT_TRUE(searches);
    const auto section = std::make_shared<SectionCategoryInteractionController>(
        SectionCategoryInteractionController::CatSectionLocalName);
    EXPECT_EQ(categories->titleWithIcon()->accessibleName(), section->titleWithIcon().toUpper());
    EXPECT_TRUE(categories->titleWithIcon()->accessibleName().startsWith(section->iconForIcoMoon()));

    const struct {
        const QString& notification;
        bool categoriesRun;
    } steps[] = {{Notifications::NotificationShowMacNetworkIndicator, true},
                 {Notifications::NotificationShowMacNetworkIndicator, true},
                 {Notifications::NotificationHideMacNetworkIndicator, false},
                 {Notifications::NotificationShowMacNetworkIndicator, true}};
    for (const auto& step : steps) {
        post(step.notification);
        EXPECT_EQ(categories->activityView()->isVisible(), step.categoriesRun) << step.notification.toStdString();
        EXPECT_EQ(categories->isActivityAnimating(), step.categoriesRun);
        EXPECT_FALSE(searches->activityView()->isVisible());
        EXPECT_FALSE(searches->isActivityAnimating());
    }

    outline_->refreshData();
    QCoreApplication::processEvents();
    categories = header(SectionCategoryInteractionController::CatSectionLocalName);
    ASSERT_TRUE(categories);
    EXPECT_TRUE(categories->isActivityAnimating());
    post(Notifications::NotificationHideMacNetworkIndicator);
    EXPECT_FALSE(categories->activityView()->isVisible());
    EXPECT_FALSE(categories->isActivityAnimating());
}

// The badge takes the toolkit's colours: a grey pill with white text on a plain row, a white pill with the focus
// colour on a selected one.
TEST_F(OutlineSyncPartsTest, BadgeColoursFollowTheRowBackground) {
    const CategoryCellView::BadgeInk plain = CategoryCellView::badgeInk(false);
    EXPECT_EQ(plain.fill, QColor(167, 172, 182));
    EXPECT_EQ(plain.text, QColor(Qt::white));
    const CategoryCellView::BadgeInk selected = CategoryCellView::badgeInk(true);
    EXPECT_EQ(selected.fill, QColor(Qt::white));
    EXPECT_EQ(selected.text, QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight));
}

} // namespace
