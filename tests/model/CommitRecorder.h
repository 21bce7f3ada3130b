/*
 * Lets a test observe what the model does during a commit. The constructor installs a hand-over
 * callback and notification observers, which append to two public lists; tests read these directly
 * or through the two query methods, and call clear() to drop what their preparation caused. The
 * destructor resets the shared callback to null, so the lifetimes of two recorders must not
 * overlap.
 */
#pragma once

#include "ModelFixture.h"

#include "model/items/ItemInterationController.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"

#include <QFileInfo>
#include <QStringList>

#include <vector>

// Records, in order, what a commit hands over to synchronisation (with whether the location existed at that
// moment) and the item notifications it posts.
class CommitRecorder {
public:
    struct HandOver {
        QString path;
        bool deletion = false;
        bool existed = false;
    };

    CommitRecorder() {
        ItemInterationController::setSyncHandOver(
            [this](const std::shared_ptr<ContextObject>&, const QString& path, bool deletion) {
                handOvers.append({path, deletion, QFileInfo::exists(path)});
            });
        for (const QString& name : {Notifications::StatusItemChanged, Notifications::changeOnItem,
                                    Notifications::categoryFavoriteNeedToRefresh})
            observers_.push_back(NotificationCenter::defaultCenter().addObserver(
                name, [this](const Notification& notification) { notifications.append(notification); }));
    }
    // The callback captures this object, so it must be removed before the object goes away.
    ~CommitRecorder() { ItemInterationController::setSyncHandOver(nullptr); }
    // A copy would not be recorded into, since the callbacks hold the address of the original.
    CommitRecorder(const CommitRecorder&) = delete;
    CommitRecorder& operator=(const CommitRecorder&) = delete;

    [[nodiscard]] QStringList names() const {
        QStringList list;
        for (const Notification& notification : notifications)
            list.append(notification.name);
        return list;
    }
    [[nodiscard]] int handOversOf(const QString& path, bool deletion) const {
        int count = 0;
        for (const HandOver& handOver : handOvers)
            count += handOver.path == path && handOver.deletion == deletion ? 1 : 0;
        return count;
    }
    void clear() {
        handOvers.clear();
        notifications.clear();
    }

    QList<HandOver> handOvers;
    QList<Notification> notifications;

private:
    // Declared after the lists and therefore destroyed before them, as the observers' callbacks
    // append to notifications.
    std::vector<NotificationObserver> observers_;
};
