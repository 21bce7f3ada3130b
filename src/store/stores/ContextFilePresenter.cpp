/*
 * Forwards file changes and new files from the coordinator to the store that owns the directory.
 */
#include "store/stores/ContextFilePresenter.h"

#include "store/stores/ContextObject.h"

ContextFilePresenter::ContextFilePresenter(const std::shared_ptr<ContextObject>& store, QString directory,
                                           OperationQueue* queue)
    : store_(store), directory_(std::move(directory)), queue_(queue) {}

void ContextFilePresenter::presentedSubitemDidChange(const QString& path) {
    // lock() keeps the store alive for the length of the call; once it is gone the event is
    // dropped.
    if (const std::shared_ptr<ContextObject> store = store_.lock())
        store->presentedSubitemDidChangeAtURL(path);
}

void ContextFilePresenter::presentedSubitemDidAppear(const QString& path) {
    if (const std::shared_ptr<ContextObject> store = store_.lock())
        store->presentedSubitemDidAppearAtURL(path);
}
