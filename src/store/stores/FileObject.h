#pragma once

#include "store/stores/ContextObject.h"

#include <QFileInfo>
#include <QString>

#include <memory>

class ManagedObjectContext;

// A reader of (part of) a store's file tree: turns the information files it covers into records of a context,
// creating each record the database lacks and updating the others. Made for one reading on the caller's thread.
class FileObject {
public:
    virtual ~FileObject() = default;
    FileObject(const FileObject&) = delete;
    FileObject& operator=(const FileObject&) = delete;

    [[nodiscard]] const ContextObjectPtr& context() const { return context_; }
    [[nodiscard]] const QString& url() const { return url_; }
    [[nodiscard]] const std::shared_ptr<ManagedObjectContext>& moc() const { return moc_; }

    // Reads what the reader covers into the context, saving each record that changed; with `notify`, and only
    // while the safe is open, the changes are announced.
    virtual void updateOrCreateInDBWithNotification(bool notify) = 0;

protected:
    // A location a reader may cover: it exists and is no symbolic link (a synchronised tree could otherwise lead
    // the reader to any folder of the user).
    [[nodiscard]] static bool isReadableLocation(const QString& url) {
        const QFileInfo location(url);
        return !url.isEmpty() && location.exists() && !location.isSymLink();
    }

    FileObject(QString url, std::shared_ptr<ManagedObjectContext> moc, ContextObjectPtr context)
        : context_(std::move(context)), url_(std::move(url)), moc_(std::move(moc)) {}

private:
    ContextObjectPtr context_;
    QString url_;
    std::shared_ptr<ManagedObjectContext> moc_;
};
