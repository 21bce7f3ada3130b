/*
 * Runs rounds of re-keying over the watched stores and keeps the list of failed ones in the user
 * defaults. rekey() picks the targets, counts them in outstanding_ and starts them; every
 * completion is queued to the application's thread, where storeDone() updates the pending list and
 * counts down. The last answer shows one warning for all failures and emits finished. Because
 * outstanding_, failed_ and the pending list are touched without a lock, the public methods belong
 * on that same thread.
 */
#include "shell/logic/StoreRekeyer.h"

#include "shell/logic/WindowManager.h"

#include "platform/Log.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObject.h"

#include <QCoreApplication>
#include <QPointer>

namespace {
SharedInstance<StoreRekeyer>& shared() {
    static SharedInstance<StoreRekeyer> instance;
    return instance;
}
} // namespace

StoreRekeyer::StoreRekeyer() {
    setTargetSource(nullptr);
}

void StoreRekeyer::setTargetSource(TargetSource source) {
    if (source) {
        source_ = std::move(source);
        return;
    }
    // The default source asks the registry anew at each round, so stores added or removed since
    // the last one are taken into account.
    source_ = [] {
        QList<Target> targets;
        for (const std::shared_ptr<ContextObject>& store :
             ContextManagement::sharedInstance().userAvailableFileContext()) {
            if (!store || !store->synchronized())
                continue;
            // The lambda holds the shared pointer, so the store lives at least as long as its
            // target.
            targets << Target{store->name(), [store](std::function<void(bool)> done) {
                                  store->alignAllContextReadableItemsDataKeyToCurrentMasterKeyWithCompletion(
                                      std::move(done));
                              }};
        }
        return targets;
    };
}

StoreRekeyer& StoreRekeyer::sharedInstance() {
    return shared().get();
}

void StoreRekeyer::setSharedInstance(std::unique_ptr<StoreRekeyer> rekeyer) {
    shared().set(std::move(rekeyer));
}

QStringList StoreRekeyer::pendingStores() {
    QStringList names;
    for (const QVariant& name : UserDefaults::sharedInstance().arrayForKey(PendingKey))
        names << name.toString();
    return names;
}

void StoreRekeyer::rekeyWatchedStores() {
    rekey({}, true);
}

void StoreRekeyer::retryPending() {
    const QStringList pending = pendingStores();
    if (!pending.isEmpty())
        rekey(pending, false);
}

void StoreRekeyer::rekey(const QStringList& onlyNames, bool all) {
    QList<Target> targets;
    QStringList names;
    for (const Target& target : source_()) {
        if (all || onlyNames.contains(target.name)) {
            targets << target;
            names << target.name;
        }
    }
    // Stores asked for that are gone or no longer watched need nothing any more.
    QStringList stillPending = pendingStores();
    // With A and B pending and only A among the targets, B is dropped here and A stays until
    // storeDone() hears of its success.
    stillPending.removeIf([&](const QString& name) { return !names.contains(name); });
    (void)UserDefaults::sharedInstance().setValue(PendingKey, stillPending);
    // With nothing to do, finished is emitted before rekey() returns, so listeners must be
    // connected beforehand.
    if (targets.isEmpty()) {
        emit finished({});
        return;
    }

    // Counted in full before the first store starts. A round begun while another still runs adds
    // to the same count, and the two then end with one common finished.
    outstanding_ += int(targets.size());
    QPointer<StoreRekeyer> self(this);
    for (const Target& target : targets) {
        const QString name = target.name;
        target.rekey([self, name](bool ok) {
            // Queued even when the store answers at once or on this thread, so storeDone() never
            // runs inside the loop above. The QPointer is tested only on arrival, in case the
            // rekeyer was replaced meanwhile.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, name, ok] {
                    if (self)
                        self->storeDone(name, ok);
                },
                Qt::QueuedConnection);
        });
    }
}

void StoreRekeyer::storeDone(const QString& name, bool ok) {
    QStringList pending = pendingStores();
    // Removed first and put back on failure, so a store that fails repeatedly is listed once.
    pending.removeAll(name);
    if (!ok) {
        QV_WARN(QStringLiteral("The keys of a watched store could not be updated: %1").arg(name));
        pending << name;
        failed_ << name;
    }
    (void)UserDefaults::sharedInstance().setValue(PendingKey, pending);
    if (--outstanding_ > 0)
        return;
    outstanding_ = 0;
    // Emptied before the warning and the signal, so a round started from a listener begins with no
    // old failures.
    const QStringList failed = std::exchange(failed_, {});
    if (!failed.isEmpty()) {
        WindowManager::sharedInstance().displayWarningWithTitle(
            QStringLiteral("Synchronized safes not updated"),
            QStringLiteral("The new passcode could not yet be applied to: %1. quiVern will try again the next time "
                           "you open your safe.")
                .arg(failed.join(QStringLiteral(", "))));
    }
    emit finished(failed);
}
