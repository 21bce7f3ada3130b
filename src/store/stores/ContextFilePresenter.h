#pragma once

#include "platform/FileCoordinator.h"

#include <QString>

#include <atomic>
#include <memory>

class ContextObject;
class OperationQueue;

// The file presenter of a watched store: presents the store's directory on the store's file-access queue and
// passes what it hears on to the store. It holds the store weakly, so a store that goes away hears nothing more.
class ContextFilePresenter : public FilePresenter {
public:
    ContextFilePresenter(const std::shared_ptr<ContextObject>& store, QString directory, OperationQueue* queue);

    [[nodiscard]] QString presentedItemPath() const override { return directory_; }
    [[nodiscard]] OperationQueue* presentedItemOperationQueue() const override { return queue_.load(); }

    void presentedSubitemDidChange(const QString& path) override;
    void presentedSubitemDidAppear(const QString& path) override;

private:
    std::weak_ptr<ContextObject> store_;
    const QString directory_;
    std::atomic<OperationQueue*> queue_;
};
