#pragma once

#include "platform/NotificationCenter.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

class ContextObject;

// The versions of items that lost a conflict, kept by synchronisation in a store's conflict area, become items of
// the safe again: each kept version is copied into its item's category as a new item whose title says where it came
// from ("Bank (conflicting copy from annas-laptop)"), so that the user can open it, compare and keep what they want;
// the copy travels to the other devices like any new item. The user is told once for each batch of copies. Copies
// are made only while the safe is open (titles are encrypted), at the unlock and whenever a version is kept while it
// is open; a kept file leaves the conflict area only once its copy is saved. Versions of categories and key files
// stay in the conflict area. Main thread.
class ConflictCopies {
public:
    // Posted on the main queue when a store kept a version; object: the store's name.
    static const QString ConflictCopyKept;
    // Where a store keeps the versions that lost a conflict (outside its synchronised tree); empty without one.
    [[nodiscard]] static QString directoryOf(const ContextObject& store);
    // The folder of one keeping below that area: its time and whose version it is.
    [[nodiscard]] static QString keepingName(bool thisComputersVersion);
    // Tells the application that a store kept a version (any thread).
    static void announce(const QString& storeName);
    // The title of the copy of an item titled `title`, kept from this computer or from another device.
    [[nodiscard]] static QString copyTitle(const QString& title, bool thisComputersVersion);

    // What the user is told once copies were made; the default goes to the application's alerts.
    using Notice = std::function<void(const QString& title, const QString& message)>;
    explicit ConflictCopies(Notice notice = {});
    ~ConflictCopies();
    ConflictCopies(const ConflictCopies&) = delete;
    ConflictCopies& operator=(const ConflictCopies&) = delete;

    // Follows unlocks and kept versions from now on, and takes what is kept already when the safe is open.
    void start();
    // A copy made: the title of the item it was kept from, and its own.
    struct Taken {
        QString original;
        QString copy;
    };
    // What the user is told of the copies made (title, message).
    [[nodiscard]] static std::pair<QString, QString> noticeFor(const QList<Taken>& taken);
    // Makes an item of every kept item version of the open stores (nothing while the safe is locked) and tells the
    // user once.
    QList<Taken> takeIntoSafe();
    // The same for one store, without telling the user.
    static QList<Taken> takeIntoSafe(const std::shared_ptr<ContextObject>& store);

private:
    void takeLater();

    Notice notice_;
    QObject guard_;
    NotificationObserver kept_;
    bool scheduled_ = false;
};
