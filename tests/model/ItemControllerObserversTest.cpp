#include "ModelFixture.h"

#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"

#include <functional>
#include <vector>

namespace {

const QStringList kStatusKeys{QStringLiteral("iCloudStatusIcon"), QStringLiteral("iCloudStatusIconString")};
const QStringList kDisplayKeys{QStringLiteral("title"),
                               QStringLiteral("titleOnTheFly"),
                               QStringLiteral("thumbnailListModeCardOrIconIfAvailable"),
                               QStringLiteral("thumbnailListModeCard"),
                               QStringLiteral("thumbnailCard"),
                               QStringLiteral("lastModificationDate"),
                               QStringLiteral("lastModifDate"),
                               QStringLiteral("modifiedDateLocalized"),
                               QStringLiteral("isFavoriteOnTheFly"),
                               QStringLiteral("mainPasswordSecurityLevel"),
                               QStringLiteral("mainPasswordSecurityLevelTooltip"),
                               QStringLiteral("containAtLeastOnePasswordInformation"),
                               QStringLiteral("mainLogin"),
                               QStringLiteral("mainLoginWithIconCopy"),
                               QStringLiteral("mainPassword"),
                               QStringLiteral("mainPasswordWithIconEye"),
                               QStringLiteral("mainPasswordWithIconCopy"),
                               QStringLiteral("mainURL"),
                               QStringLiteral("mainURLWithIcon"),
                               QStringLiteral("order")};

// "<name>:<key>" for each key, in turn.
QStringList told(const QString& name, const QStringList& keys) {
    QStringList lines;
    for (const QString& key : keys)
        lines.append(name + u':' + key);
    return lines;
}

// Two saved web accounts; every controller listened to writes "<name>:<key>" into one shared log, so that the log
// shows which controllers were told, what, and in which order.
class ItemControllerObserversTest : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        const CatICPtr category = makeCategory(QStringLiteral("Web"));
        first_ = makeWebAccount(category);
        second_ = makeWebAccount(category);
        ASSERT_TRUE(first_ && second_);
        ASSERT_NE(first_->itemID(), second_->itemID());
    }

    // Another controller over the record of `item`.
    static ItemICPtr another(const ItemICPtr& item) {
        return ItemInterationController::ItemInterationControllerWithItem(item->dbItem());
    }

    // Logs what `controller` announces; `reaction`, when given, runs after each announcement is logged.
    void listen(const ItemICPtr& controller, const QString& name,
                std::function<void(const QString& key)> reaction = nullptr) {
        QObject::connect(controller.get(), &ItemInterationController::valueChanged,
                         [this, name, reaction](const QString& key) {
                             log_.append(name + u':' + key);
                             if (reaction)
                                 reaction(key);
                         });
    }

    static void post(const QString& notification, const QVariantMap& userInfo) {
        NotificationCenter::defaultCenter().post(notification, {}, userInfo);
    }
    static QVariantMap about(const ItemICPtr& item) { return {{Notifications::Key::itemID, item->itemID()}}; }

    ItemICPtr first_;
    ItemICPtr second_;
    QStringList log_;
};

// Status and display notifications reach every controller of the named item, each with its whole list of keys,
// in the order the controllers were made; other items' controllers, notifications without an item and other
// notifications reach nobody.
TEST_F(ItemControllerObserversTest, NotificationsReachTheControllersOfTheirItemOnly) {
    const ItemICPtr firstAgain = another(first_);
    listen(first_, QStringLiteral("a"));
    listen(second_, QStringLiteral("b"));
    listen(firstAgain, QStringLiteral("a2"));
    struct Case {
        QString notification;
        QVariantMap userInfo;
        QStringList expected;
    };
    const Case cases[] = {
        {Notifications::StatusItemChanged, about(first_),
         told(QStringLiteral("a"), kStatusKeys) + told(QStringLiteral("a2"), kStatusKeys)},
        {Notifications::triggerKVOOnItem, about(second_), told(QStringLiteral("b"), kDisplayKeys)},
        {Notifications::triggerKVOOnItem, about(first_),
         told(QStringLiteral("a"), kDisplayKeys) + told(QStringLiteral("a2"), kDisplayKeys)},
        {Notifications::StatusItemChanged, {{Notifications::Key::itemID, CryptoHelper::getUUID()}}, {}},
        {Notifications::StatusItemChanged, {{Notifications::Key::itemID, QString()}}, {}},
        {Notifications::triggerKVOOnItem, {}, {}},
        {Notifications::changeOnItem, about(first_), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notification.toStdString() + " " +
                     c.userInfo.value(Notifications::Key::itemID).toString().toStdString());
        log_.clear();
        post(c.notification, c.userInfo);
        EXPECT_EQ(log_, c.expected);
    }
}

// A slot may drop controllers, its own included, and make new ones while a notification is being delivered: the
// dropped ones are not told any more, the others still are, and the new ones only from the next notification.
TEST_F(ItemControllerObserversTest, ControllersDroppedOrMadeDuringDeliveryAreSafe) {
    std::vector<ItemICPtr> controllers{another(first_), another(first_), another(first_)};
    ItemICPtr madeMeanwhile;
    listen(controllers[0], QStringLiteral("c0"), [&](const QString&) {
        if (madeMeanwhile)
            return;
        madeMeanwhile = another(controllers[2]);
        listen(madeMeanwhile, QStringLiteral("new"));
        controllers[1].reset();
        controllers[0].reset(); // the controller whose signal is being delivered
    });
    listen(controllers[1], QStringLiteral("c1"));
    listen(controllers[2], QStringLiteral("c2"));

    post(Notifications::StatusItemChanged, about(controllers[2]));
    EXPECT_EQ(log_, QStringList{QStringLiteral("c0:iCloudStatusIcon")} + told(QStringLiteral("c2"), kStatusKeys));

    log_.clear();
    post(Notifications::StatusItemChanged, about(controllers[2]));
    EXPECT_EQ(log_, told(QStringLiteral("c2"), kStatusKeys) + told(QStringLiteral("new"), kStatusKeys));
}

// A notification posted from a slot is delivered at once to the controllers live at that moment, while the
// outer delivery goes on afterwards to the controllers left.
TEST_F(ItemControllerObserversTest, NotificationPostedDuringDelivery) {
    ItemICPtr secondAgain = another(second_);
    bool posted = false;
    listen(first_, QStringLiteral("a"), [&](const QString&) {
        if (std::exchange(posted, true))
            return;
        secondAgain.reset();
        post(Notifications::StatusItemChanged, about(second_));
    });
    listen(second_, QStringLiteral("b"));
    listen(secondAgain, QStringLiteral("b2"));
    post(Notifications::StatusItemChanged, {{Notifications::Key::itemID, first_->itemID()}});
    EXPECT_EQ(log_, QStringList{QStringLiteral("a:iCloudStatusIcon")} + told(QStringLiteral("b"), kStatusKeys) +
                        QStringList{QStringLiteral("a:iCloudStatusIconString")});
}

// Controllers made and dropped leave nothing behind: later notifications reach the live ones only, once each.
TEST_F(ItemControllerObserversTest, DroppedControllersLeaveNothingBehind) {
    listen(first_, QStringLiteral("a"));
    for (int round = 0; round < 3; ++round) {
        QList<ItemICPtr> made;
        for (int i = 0; i < 50; ++i)
            made.append(another(i % 2 ? first_ : second_));
        // Dropped out of the order they were made in, from both ends and the middle.
        made.remove(25, 10);
        made.removeFirst();
        made.removeLast();
        made.clear();
    }
    post(Notifications::StatusItemChanged, about(first_));
    EXPECT_EQ(log_, told(QStringLiteral("a"), kStatusKeys));
}

// Controllers made after the default centre was replaced hear the new centre, and so do the older ones.
TEST_F(ItemControllerObserversTest, FollowsAReplacedDefaultCentre) {
    NotificationCenter::setDefaultCenter(nullptr);
    const ItemICPtr secondAgain = another(second_);
    listen(first_, QStringLiteral("a"));
    listen(secondAgain, QStringLiteral("b2"));
    post(Notifications::StatusItemChanged, about(second_));
    post(Notifications::StatusItemChanged, about(first_));
    EXPECT_EQ(log_, told(QStringLiteral("b2"), kStatusKeys) + told(QStringLiteral("a"), kStatusKeys));
}

// A controller's store is the registry's answer for its record's context, from one record to the next and across
// stores, and no longer the store once that store has left the registry.
TEST_F(ItemControllerObserversTest, ControllersKnowTheStoreOfTheirRecord) {
    ContextManagement& registry = ContextManagement::sharedInstance();
    const auto storeOf = [](const ManagedObjectPtr& record) {
        return ItemInterationController::ItemInterationControllerWithItem(record)->DEPRECTATED_CONTEXT();
    };
    const ManagedObjectPtr local = first_->dbItem();
    const ManagedObjectPtr config = templateIC(kWebAccount)->dbItem();
    const ContextObjectPtr localStore = storeOf(local);
    ASSERT_TRUE(localStore);
    EXPECT_EQ(localStore->name(), local_->name());
    for (const ManagedObjectPtr& record : {local, config, second_->dbItem(), config, local})
        EXPECT_EQ(storeOf(record),
                  registry.contextForManagedObjectContext(ItemInterationController::contextOfRecord(record)));

    registry.removeMOCFromMemoryForType(localStore);
    EXPECT_EQ(storeOf(local)->name(), ContextObjectFactory::errorName());
}

} // namespace
