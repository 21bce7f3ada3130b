#include "model/items/ItemInterationController.h"

#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <array>
#include <vector>

// A controller re-announces its observable properties when a status or display notification names its item. A
// list of ten thousand items makes ten thousand controllers at once, so they do not each add observers to the
// centre (a registration under its lock, and a removal when dropped): they share one pair of observers and are
// kept in a list linked through the controllers themselves, in the order they were made. Making a controller
// links it, dropping it unlinks it.
//
// Main thread only, like the controllers themselves: the centre delivers on the main thread, so the list has no
// lock. Debug builds check it.
struct ItemInterationController::LiveControllers {
    // A delivery in progress walks the list with one of these; dropping a controller moves every walk past it
    // (a slot may drop controllers, its own included, while a notification is being delivered).
    struct Walk {
        ItemInterationController* next = nullptr;
        ItemInterationController* current = nullptr;
    };

    ItemInterationController* first = nullptr;
    ItemInterationController* last = nullptr;
    quint64 nextSerial = 1;
    std::vector<Walk*> walks;
    // The centre the observers were added to. A centre that is replaced (tests do) is destroyed, which clears
    // this: the next controller made adds the observers to the new default centre.
    QPointer<NotificationCenter> center;
    NotificationObserver statusObserver;
    NotificationObserver kvoObserver;

    static LiveControllers& instance() {
        // Never destroyed: controllers held by other statics may still be dropped while the process exits.
        static auto* const live = new LiveControllers;
        return *live;
    }

    static void checkThread() {
        Q_ASSERT_X(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
                   "ItemInterationController", "item controllers are made and dropped on the main thread only");
    }

    void observeDefaultCenter() {
        if (!center.isNull())
            return;
        NotificationCenter& defaultCenter = NotificationCenter::defaultCenter();
        center = &defaultCenter;
        statusObserver = defaultCenter.addObserver(Notifications::StatusItemChanged, [](const Notification& note) {
            static const std::array<QString, 2> keys{QStringLiteral("iCloudStatusIcon"),
                                                     QStringLiteral("iCloudStatusIconString")};
            instance().deliver(note, keys.data(), keys.size());
        });
        kvoObserver = defaultCenter.addObserver(Notifications::triggerKVOOnItem, [](const Notification& note) {
            static const std::array<QString, 20> keys{QStringLiteral("title"),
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
            instance().deliver(note, keys.data(), keys.size());
        });
    }

    void link(ItemInterationController* controller) {
        controller->liveSerial_ = nextSerial++;
        controller->previousLive_ = last;
        controller->nextLive_ = nullptr;
        (last ? last->nextLive_ : first) = controller;
        last = controller;
    }

    void unlink(ItemInterationController* controller) {
        for (Walk* walk : walks) {
            if (walk->next == controller)
                walk->next = controller->nextLive_;
            if (walk->current == controller)
                walk->current = nullptr;
        }
        (controller->previousLive_ ? controller->previousLive_->nextLive_ : first) = controller->nextLive_;
        (controller->nextLive_ ? controller->nextLive_->previousLive_ : last) = controller->previousLive_;
        controller->previousLive_ = controller->nextLive_ = nullptr;
    }

    // Every controller of the notification's item that was live when the delivery began gets the keys in turn,
    // in the order the controllers were made. Controllers made during the delivery are not told; one dropped
    // during it is not touched again.
    void deliver(const Notification& note, const QString* keys, std::size_t keyCount) {
        const QString itemId = note.userInfo.value(Notifications::Key::itemID).toString();
        if (itemId.isEmpty())
            return;
        const quint64 endSerial = nextSerial;
        Walk walk{first, nullptr};
        walks.push_back(&walk);
        struct Unregister {
            std::vector<Walk*>& walks;
            ~Unregister() { walks.pop_back(); }
        } unregister{walks};
        while (walk.next && walk.next->liveSerial_ < endSerial) {
            walk.current = walk.next;
            walk.next = walk.current->nextLive_;
            // itemID() without a copy of the text: it reads the record only while the identifier is not known.
            if (walk.current->itemID_.isEmpty())
                (void)walk.current->itemID();
            if (!walk.current || walk.current->itemID_ != itemId)
                continue;
            for (std::size_t k = 0; k < keyCount && walk.current; ++k)
                walk.current->triggerChangeValueForKey(keys[k]);
        }
    }
};

void ItemInterationController::joinLiveControllers() {
    LiveControllers::checkThread();
    LiveControllers& live = LiveControllers::instance();
    live.observeDefaultCenter();
    live.link(this);
}

void ItemInterationController::leaveLiveControllers() {
    LiveControllers::checkThread();
    LiveControllers::instance().unlink(this);
}
