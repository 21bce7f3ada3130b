#include "browser/BrowserFixture.h"

#include "browser/list/ItemListModel.h"
#include "browser/list/MainContentViewController.h"
#include "common/TestSupport.h"
#include "platform/Clock.h"
#include "platform/Motion.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "platform/OperationQueue.h"
#include "shell/keypads/FourDigitKeypad.h"
#include "shell/logic/JWSetupWindow.h"
#include "shell/logic/JWSetupWindowStage.h"
#include "shell/logic/KeypadHandOver.h"
#include "shell/logic/WindowManager.h"
#include "shell/main/MainWindowController.h"
#include "shell/windows/JWSetupWindowView.h"
#include "shell/windows/WidgetModalPresenter.h"
#include "shell/workflows/CPWFiCloudAuthentication.h"
#include "store/crypto/Crypto.h"
#include "store/files/FileStructure.h"

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Real wizards on screen; alerts are written down instead of shown.
class OtherDeviceItemPresenter : public WidgetModalPresenter {
public:
    using WidgetModalPresenter::WidgetModalPresenter;
    QList<AlertSpec> alerts;
    void showAlert(const AlertSpec& alert, QObject*) override { alerts << alert; }
};

const QString kOtherDevicePin = QStringLiteral("2468");

// The main window and an item list over the fixture's local store, where one item was written on another device
// ("Anna's iPad", passcode 2468), whose key file synchronisation brought into the store.
class OtherDeviceItemTest : public BrowserFixture {
protected:
    OtherDeviceItemTest() {
        Motion::setEnabled(false);
        Clock::setShared(clock_);
        NotificationCenter::setDefaultCenter(nullptr);
        WindowManager::setSharedInstance(nullptr);
    }
    ~OtherDeviceItemTest() override {
        list_.reset();
        window_.reset();
        if (local_)
            local_->stopSynchronization();
        WindowManager::setSharedInstance(nullptr);
        Clock::setShared(nullptr);
        Motion::setEnabled(true);
    }
    void SetUp() override {
        BrowserFixture::SetUp();
        // The local store started as the application starts it, with the queue its key files are read on.
        ContextManagement& registry = ContextManagement::sharedInstance();
        ASSERT_TRUE(registry.userLocalManagedObjectContext());
        ASSERT_TRUE(testsupport::waitUntil([&] { return registry.userAvailableFileContext().contains(local_); }));
        if (!local_->presentedItemOperationQueue())
            local_->startSynchronization();
        window_ = std::make_unique<MainWindowController>();
        presenter_ = std::make_shared<OtherDeviceItemPresenter>(manager());
        manager().setPresenter(presenter_);
        window_->show();
        list_ = std::make_unique<MainContentViewController>();

        otherDevice_ = CryptoHelper::getUUID();
        otherKey_ = DataKeyFactory::generateRandomKey();
        const QByteArray salt("salt of the other device");
        const int iterations = MasterKeyManagement::iterationsNbForPasswordType(PasswordClass::FourDigit);
        const std::optional<SecureBytes> storeKey =
            ContextObject::generateContextMasterKeyWithUserPassword(kOtherDevicePin, salt, iterations);
        ASSERT_TRUE(storeKey);
        const QVariantMap keyInfo{
            {QStringLiteral("device_UUID"), otherDevice_},
            {QStringLiteral("salt"), salt},
            {QStringLiteral("iter_cnt"), iterations},
            {QStringLiteral("device_type"), QStringLiteral("iPad")},
            {QStringLiteral("device_description"), QStringLiteral("Anna's iPad")},
            {QStringLiteral("device_userInterfaceIdiom"), QStringLiteral("iPad")},
            {QStringLiteral("enc_key"), Crypto::encryptedCopy(otherKey_.view(), storeKey->view())}};
        ASSERT_TRUE(FileStructure::coordonateWriteDict(local_->keyFilePathForDeviceID(otherDevice_), keyInfo, {}));

        category_ = makeCategory(QStringLiteral("Shared"));
        ItemICPtr item = makeItem(category_, QStringLiteral("Bank"));
        ASSERT_TRUE(item);
        // The store has taken in its own writes before the record says another device wrote the item.
        for (int round = 0; round < 3; ++round) {
            local_->presentedItemOperationQueue()->waitUntilAllOperationsAreFinished();
            testsupport::processEventsFor(std::chrono::milliseconds(30));
        }
        item->dbItem()->setValue(QStringLiteral("ENCRYPT_DEVICE"), otherDevice_);
        ASSERT_TRUE(ContextManagement::saveDBForMOC(moc_));
        list_->setCategory(category_);
        ASSERT_EQ(list_->model()->rowCount(), 1);
        item_ = list_->model()->itemAt(0);
        ASSERT_FALSE(item_->isEncryptionKeyAvailable());
    }

    static WindowManager& manager() { return WindowManager::sharedInstance(); }
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    static QWidget* stage() {
        JWSetupWindow* wizard = manager().workFlowWindow();
        return wizard && wizard->currentController()
                   ? qobject_cast<QWidget*>(wizard->currentController()->stageObject())
                   : nullptr;
    }
    static void clickContinue() {
        JWSetupWindowView::viewOf(manager().workFlowWindow())->nextButton()->click();
        settle();
    }
    static void chooseKind(const QString& kind) {
        auto* list = stage()->findChild<QListWidget*>();
        ASSERT_TRUE(list);
        const QList<QVariantMap> kinds = PasswordClass::availablePasswordType();
        for (int i = 0; i < kinds.size(); ++i) {
            if (kinds.at(i).value("action").toString() == kind)
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(i)).center());
        }
        settle();
    }
    void typePin(const QString& pin) {
        auto* keypad = stage()->findChild<FourDigitKeypad*>();
        ASSERT_TRUE(keypad);
        QTest::keyClicks(keypad, pin);
        clock_->advance(KeypadHandOver::kDelayMs);
        settle();
    }
    [[nodiscard]] QStringList alertMessages() const {
        QStringList messages;
        for (const AlertSpec& alert : presenter_->alerts)
            messages << alert.message;
        return messages;
    }

    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
    std::shared_ptr<OtherDeviceItemPresenter> presenter_;
    std::unique_ptr<MainWindowController> window_;
    std::unique_ptr<MainContentViewController> list_;
    QString otherDevice_;
    SecureBytes otherKey_;
    CatICPtr category_;
    ItemICPtr item_;
};

// Choosing the item starts the other device's key workflow (once, however often it is asked), and that device's
// passcode brings its key in: the item then opens in the detail.
TEST_F(OtherDeviceItemTest, AnItemKeyedByAnotherDeviceOpensWithThatDevicesPasscode) {
    QSignalSpy shown(list_.get(), &MainContentViewController::selectedItemChanged);
    list_->selectItems({item_});
    settle();
    ASSERT_TRUE(manager().isWorkflowInProgress());
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last().at(0).value<ItemICPtr>(), nullptr); // no detail without the key
    auto* authentication = qobject_cast<CPWFiCloudAuthentication*>(stage());
    ASSERT_TRUE(authentication);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !authentication->progressBarIndicator()->isVisible(); }));
    EXPECT_EQ(authentication->deviceNameLabel()->text(), QStringLiteral("Anna's iPad"));
    EXPECT_FALSE(authentication->deviceIconImage()->pixmap().isNull());

    // Asked again while the workflow is up: nothing is stacked and nothing refused.
    JWSetupWindow* running = manager().workFlowWindow();
    NotificationCenter::defaultCenter().post(Notifications::contextNeedAuthenticationForItemIC,
                                             QVariant::fromValue(item_));
    settle();
    EXPECT_EQ(manager().workFlowWindow(), running);
    EXPECT_TRUE(presenter_->alerts.isEmpty());

    clickContinue();
    chooseKind(PasswordClass::FourDigit);
    typePin(QStringLiteral("1111")); // this computer knows nothing of it
    EXPECT_TRUE(manager().isWorkflowInProgress());
    EXPECT_FALSE(item_->isEncryptionKeyAvailable());
    typePin(kOtherDevicePin);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !manager().isWorkflowInProgress(); }));
    settle();
    EXPECT_TRUE(item_->isEncryptionKeyAvailable());
    const std::optional<SecureBytes> imported = DataKeyFactory::sharedInstance().getDataKeyForDevice(otherDevice_);
    EXPECT_TRUE(imported && *imported == otherKey_);
    EXPECT_EQ(shown.last().at(0).value<ItemICPtr>(), item_);
    EXPECT_TRUE(presenter_->alerts.isEmpty());
}

// The cards and rows drawn while the key was missing are drawn again once the other device's passcode brought it
// in, without choosing the category again: the card is no longer the missing-key card and the title can be edited.
TEST_F(OtherDeviceItemTest, TheListDrawsTheItemAgainOnceItsKeyCameIn) {
    ItemListModel& model = *list_->model();
    const QModelIndex title = model.index(0, ItemListModel::TitleColumn);
    // As the grid and the list draw the row before the key is there.
    ASSERT_EQ(model.data(title, Qt::DisplayRole).toString(), QString());
    const QImage missingKeyCard = model.data(title, ItemListModel::CardPictureRole).value<QImage>();
    ASSERT_FALSE(missingKeyCard.isNull());
    ASSERT_FALSE(model.flags(title) & Qt::ItemIsEditable);
    QSignalSpy redrawn(&model, &QAbstractItemModel::dataChanged);

    list_->selectItems({item_});
    settle();
    ASSERT_TRUE(manager().isWorkflowInProgress());
    clickContinue();
    chooseKind(PasswordClass::FourDigit);
    typePin(kOtherDevicePin);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !manager().isWorkflowInProgress(); }));
    settle();

    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_FALSE(redrawn.isEmpty());
    EXPECT_NE(model.data(title, ItemListModel::CardPictureRole).value<QImage>(), missingKeyCard);
    EXPECT_TRUE(model.flags(title) & Qt::ItemIsEditable);
}

// Where no key can be had (a store nobody watches, or an item that names no device) the missing-key alert shows
// and no workflow starts.
TEST_F(OtherDeviceItemTest, WithNoKeyToAskForTheMissingKeyAlertShows) {
    const QString missing =
        QStringLiteral(" No data key found for this item in the default context. \n Please contact the support.");
    local_->setSynchronized(false);
    list_->selectItems({item_});
    settle();
    local_->setSynchronized(true);
    EXPECT_FALSE(manager().isWorkflowInProgress());
    EXPECT_EQ(alertMessages(), QStringList{missing});

    presenter_->alerts.clear();
    manager().closeAlert();
    item_->setDeviceID(QString());
    NotificationCenter::defaultCenter().post(Notifications::contextNeedAuthenticationForItemIC,
                                             QVariant::fromValue(item_));
    settle();
    EXPECT_FALSE(manager().isWorkflowInProgress());
    EXPECT_EQ(alertMessages(), QStringList{missing});
}

} // namespace
