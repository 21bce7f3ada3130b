#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

// After a passcode change, the data keys of the watched stores are written again under the new master key. The
// registry is walked on the main thread; each store does the writing on its own file queue. A store that fails is
// remembered in the user defaults and tried again at the next unlock; the user is told once.
class StoreRekeyer : public QObject {
    Q_OBJECT
public:
    static inline const QString PendingKey = QStringLiteral("pendingStoreRekeys");

    // One watched store: its name and how to re-key it (the completion may come from any thread).
    struct Target {
        QString name;
        std::function<void(std::function<void(bool ok)>)> rekey;
    };
    using TargetSource = std::function<QList<Target>()>;

    StoreRekeyer();

    static StoreRekeyer& sharedInstance();
    static void setSharedInstance(std::unique_ptr<StoreRekeyer> rekeyer);

    // Every watched store.
    void rekeyWatchedStores();
    // Only the stores that failed before (at unlock).
    void retryPending();
    [[nodiscard]] static QStringList pendingStores();
    // The watched stores of the registry unless replaced (tests).
    void setTargetSource(TargetSource source);

signals:
    // All stores of one round have answered; `failed` names those that will be tried again.
    void finished(const QStringList& failed);

private:
    void rekey(const QStringList& onlyNames, bool all);
    void storeDone(const QString& name, bool ok);

    TargetSource source_;
    int outstanding_ = 0;
    QStringList failed_;
};
