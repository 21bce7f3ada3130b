/*
 * Turns file versions set aside in a store's conflict area into new items beside the originals.
 * start(), a login or a ConflictCopyKept notification schedules a pass, which runs only while the
 * user is authenticated. The pass scans each available store, groups the kept files by item and
 * lets makeCopy() write the documents, then the record, then the new title. Kept files are deleted
 * only after their copy was committed, so a failed one can be tried again in a later pass. One
 * notice covers everything a pass made.
 */
#include "sync/ConflictCopies.h"

#include "sync/StoreFileWriter.h"
#include "sync/dropbox/DbxDirectoryPathListener.h"

#include "model/items/ItemInterationController.h"
#include "platform/Log.h"
#include "platform/Notifications.h"
#include "platform/OperationQueue.h"
#include "store/crypto/CryptoHelper.h"
#include "store/files/FileStructure.h"
#include "store/passcodes/AuthenticationManagement.h"
#include "store/records/ManagedObjectContext.h"
#include "store/services/ShellServices.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObject.h"
#include "store/stores/TreeRecordWriter.h"
#include "store/util/iOSMacDevice.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTimer>

#include <algorithm>
#include <optional>

const QString ConflictCopies::ConflictCopyKept = QStringLiteral("ConflictCopyKept");

namespace {

const QString kItemInfo = QStringLiteral("item-info.plist");
const QString kHere = QStringLiteral("-here");

QString tr(const char* text) {
    return QCoreApplication::translate("ConflictCopies", text);
}

// The item file a kept file is a version of: its own name, or the name a sync client's conflicted copy was made
// from ("file (Anna's conflicted copy)"); empty for anything else.
QString itemFileName(const QString& name) {
    static const QStringList names{kItemInfo, QStringLiteral("icon"), QStringLiteral("file"), QStringLiteral("file2")};
    if (names.contains(name))
        return name;
    const qsizetype bracket = name.indexOf(QLatin1String(" ("));
    if (bracket <= 0 || !DbxDirectoryPathListener::isConflictedCopy(name))
        return {};
    // The original name is the text before the first " (", so a name that begins with the bracket
    // has no original and was refused above.
    QString base = name.left(bracket);
    // The bracket stands before the extension, so "item-info (...).plist" is cut to "item-info"
    // and needs its extension back to match the known name.
    if (base == QLatin1String("item-info") && name.endsWith(QLatin1String(".plist")))
        base = kItemInfo;
    return names.contains(base) ? base : QString();
}

// One kept version of an item file.
struct Kept {
    QString path;
    QString keeping; // the name of the keeping's folder: its time, then whose version it is
    // The ending is the one keepingName() writes; the two must stay in step.
    [[nodiscard]] bool thisComputers() const { return keeping.endsWith(kHere); }
};

// The item versions of a store's conflict area by item (category id, item id), the newest of each file.
QMap<std::pair<QString, QString>, QMap<QString, Kept>> keptItemVersions(const QString& area) {
    QMap<std::pair<QString, QString>, QMap<QString, Kept>> byItem;
    QDirIterator it(area, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // <keeping>/RootUserDocument/c_<category>/i_<item>/<name>
        const QStringList parts = path.mid(area.size() + 1).split(QLatin1Char('/'));
        // The path relative to the area must have exactly the five parts shown above. Files at
        // other depths, symbolic links and names that are no item file stay where they are.
        if (parts.size() != 5 || parts.at(1) != QLatin1String("RootUserDocument") || it.fileInfo().isSymLink())
            continue;
        const std::optional<QString> category =
            TreeRecordWriter::idFromDirectoryName(parts.at(2), QStringLiteral("c_"));
        const std::optional<QString> item = TreeRecordWriter::idFromDirectoryName(parts.at(3), QStringLiteral("i_"));
        const QString name = itemFileName(parts.at(4));
        if (!category || !item || name.isEmpty())
            continue;
        // The lookup creates an empty entry for an item or name not met before, which the empty
        // path reveals.
        Kept& slot = byItem[{*category, *item}][name];
        // Folder names begin with a time of fixed width, so comparing them as text compares the
        // times. At equal times "-here" sorts after "-cloud", so this computer's version wins.
        if (slot.path.isEmpty() || slot.keeping < parts.at(0))
            slot = Kept{path, parts.at(0)};
    }
    return byItem;
}

// Removes a kept file and the folders it leaves empty, up to the conflict area.
void forgetKept(const QString& area, const QString& path) {
    (void)QFile::remove(path);
    // Climbs from the file's folder towards the area. The slash in the test ends the climb at the
    // area itself, which is never removed. A folder that still holds anything, hidden entries
    // included, also ends it, since one keeping can hold files of several items.
    for (QString folder = QFileInfo(path).path(); folder.startsWith(area + QLatin1Char('/'));
         folder = QFileInfo(folder).path()) {
        if (!QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden) || !QDir().rmdir(folder))
            break;
    }
}

void handOver(const std::shared_ptr<ContextObject>& store, const QString& path, bool deletion) {
    ItemInterationController::handOverToSynchronisation(store, path, deletion);
}

// Makes the new item from the kept versions of one item's files, the files it did not keep taken from the item as
// it is now; nothing when the copy could not be made (its category is gone, nothing describes the item).
std::optional<ConflictCopies::Taken> makeCopy(const std::shared_ptr<ContextObject>& store, ManagedObjectContext& moc,
                                              const QString& categoryId, const QString& itemId,
                                              const QMap<QString, Kept>& kept) {
    const QString root = store->contextRootDirectoryPath();
    const QString current = FileStructure::URLForItemParentDirectoryForItemID(itemId, categoryId, root);
    // When only a document was kept, the item's present information file describes the copy.
    const std::optional<QVariantMap> info =
        FileStructure::readDict(kept.contains(kItemInfo) ? kept.value(kItemInfo).path : current + '/' + kItemInfo);
    // Tested before anything is written, so a refusal here leaves nothing to undo.
    if (!info || info->value(QStringLiteral("class")).toString() != QLatin1String("ITEM") ||
        !TreeRecordWriter::categoryWithID(moc, categoryId))
        return std::nullopt;
    // Whose version it is, as its information file was kept (else its document).
    const bool thisComputers = (kept.contains(kItemInfo) ? kept.value(kItemInfo) : kept.first()).thisComputers();
    // The copy gets an id of its own but stays in the original's category, so it appears beside
    // the original and overwrites none of its files.
    const QString copyId = CryptoHelper::getUUID();
    const QString directory = FileStructure::URLForItemParentDirectoryForItemID(copyId, categoryId, root);
    const bool coordinated = store->synchronized();
    // Takes back a half-made copy: first the record, if there is one, then the folder. The
    // deletion is handed to synchronisation only when the removal succeeded, because files already
    // written were handed over as well.
    const auto undo = [&](const ManagedObjectPtr& record) {
        if (record)
            moc.deleteObject(record);
        if (QFileInfo::exists(directory) && StoreFileWriter::remove(*store, directory))
            handOver(store, directory, true);
    };
    (void)FileStructure::createDirIfNecessaryCoordinated(directory, coordinated,
                                                         [store, directory] { handOver(store, directory, false); });
    // The documents first, so that the information file finds them when it is read.
    for (const QString& name : {QStringLiteral("icon"), QStringLiteral("file"), QStringLiteral("file2")}) {
        // When only "file" was kept, the copy still gets the item's present icon and "file2". A
        // document that exists in neither place is left out.
        QFile source(kept.contains(name) ? kept.value(name).path : current + '/' + name);
        if (!source.exists())
            continue;
        QString error;
        const QString target = directory + '/' + name;
        // The file is opened first because the copy reads from the open device. A document that
        // exists but cannot be copied abandons the whole item, so no copy appears with a document
        // missing.
        if (!source.open(QIODevice::ReadOnly) ||
            !StoreFileWriter::copyFile(*store, target, source, source.size(), {}, &error)) {
            QV_WARN(QStringLiteral("The conflicting copy of item %1 could not be made: %2").arg(itemId, error));
            undo(nullptr);
            return std::nullopt;
        }
        handOver(store, target, false);
    }
    // Only the id changes. With the original's id the next call would update the original instead
    // of creating a second item.
    QVariantMap dictionary = *info;
    dictionary.insert(QStringLiteral("ITEM_ID"), copyId);
    const ManagedObjectPtr record = TreeRecordWriter::updateOrCreateItem(moc, categoryId, copyId, dictionary).record;
    const ItemICPtr copy = record ? ItemInterationController::ItemInterationControllerWithItem(record) : nullptr;
    if (!copy) {
        undo(record);
        return std::nullopt;
    }
    // Both titles start out equal, and the copy's changes only after the new title was really set,
    // so the notice names the item as the user will find it.
    ConflictCopies::Taken made;
    made.original = copy->title().value_or(QString());
    made.copy = made.original;
    // The title is encrypted: without the key of the device that wrote the item it stays as it is.
    if (copy->isEncryptionKeyAvailable() && copy->setTitle(ConflictCopies::copyTitle(made.original, thisComputers)))
        made.copy = copy->title().value_or(made.copy);
    copy->changeOccuredAndIsVisibleInThumbnail(true, true);
    if (!copy->commitChangesWithChangeNotification(true)) {
        QV_WARN(QStringLiteral("The conflicting copy of item %1 could not be saved").arg(itemId));
        // The record was already created in the context, so its removal is saved as well. The kept
        // versions stay in the area.
        undo(record);
        (void)ContextManagement::saveDBForMOC(moc.shared_from_this());
        return std::nullopt;
    }
    QV_LOG(QStringLiteral("A conflicting version of item %1 is now item %2").arg(itemId, copyId));
    return made;
}

} // namespace

// An empty answer means that the store has no information folder; takeIntoSafe() then passes over
// that store.
QString ConflictCopies::directoryOf(const ContextObject& store) {
    const QString information = store.contextInfoDirectoryPath();
    return information.isEmpty() ? QString() : information + QStringLiteral("/Conflicts");
}

QString ConflictCopies::keepingName(bool thisComputersVersion) {
    // The fields run from year to milliseconds at fixed width and in UTC, so names sort by time
    // even when the clock changes for summer. keptItemVersions() depends on that order to find the
    // newest version.
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) +
           (thisComputersVersion ? kHere : QStringLiteral("-cloud"));
}

void ConflictCopies::announce(const QString& storeName) {
    // Going through the main queue brings the notification to the observer on the main thread,
    // whichever thread kept the version.
    MainQueue::async([storeName] { NotificationCenter::defaultCenter().post(ConflictCopyKept, storeName); });
}

QString ConflictCopies::copyTitle(const QString& title, bool thisComputersVersion) {
    const QString device = thisComputersVersion ? iOSMacDevice::deviceDesc() : tr("another device");
    // Passing both values in one call fills the places in a single step, so a "%2" inside the
    // title is left alone. "Report" kept on a computer named "Studio" becomes "Report (conflicting
    // copy from Studio)".
    return title.isEmpty() ? tr("Conflicting copy from %1").arg(device)
                           : tr("%1 (conflicting copy from %2)").arg(title, device);
}

ConflictCopies::ConflictCopies(Notice notice) : notice_(std::move(notice)) {
    // takeIntoSafe() calls the notice without testing it, so an empty one is replaced here.
    if (!notice_) {
        notice_ = [](const QString& title, const QString& message) {
            ShellServices::instance()->displayWarningWithTitle(title, message);
        };
    }
}

ConflictCopies::~ConflictCopies() = default;

void ConflictCopies::start() {
    // Both observers are in place before the first pass is scheduled. That pass picks up the
    // versions kept before this call.
    kept_ =
        NotificationCenter::defaultCenter().addObserver(ConflictCopyKept, [this](const Notification&) { takeLater(); });
    // The lambda captures this object, so the connection is tied to guard_ and ends when that
    // member is destroyed.
    QObject::connect(&AuthenticationManagement::sharedInstance(), &AuthenticationManagement::isAuthenticatedChanged,
                     &guard_, [this](bool authenticated) {
                         if (authenticated)
                             takeLater();
                     });
    takeLater();
}

void ConflictCopies::takeLater() {
    // Versions kept together (an item's information file and its document) become one copy.
    if (scheduled_)
        return;
    scheduled_ = true;
    // The zero timer fires when control is back in the event loop, so several announcements in a
    // row lead to one pass. The flag is cleared before the pass, so a version announced during it
    // schedules another.
    QTimer::singleShot(0, &guard_, [this] {
        scheduled_ = false;
        (void)takeIntoSafe();
    });
}

QList<ConflictCopies::Taken> ConflictCopies::takeIntoSafe() {
    // While locked, the kept versions wait in the area until the login observer schedules a new
    // pass.
    if (!AuthenticationManagement::isAuthenticated())
        return {};
    QList<Taken> taken;
    for (const std::shared_ptr<ContextObject>& store : ContextManagement::sharedInstance().userAvailableFileContext())
        taken += takeIntoSafe(store);
    // noticeFor() expects at least one copy; an empty list would get the plural text with a count
    // of 0.
    if (taken.isEmpty())
        return taken;
    const auto [title, message] = noticeFor(taken);
    notice_(title, message);
    return taken;
}

std::pair<QString, QString> ConflictCopies::noticeFor(const QList<Taken>& taken) {
    QString message;
    if (taken.size() == 1) {
        message =
            tr("\u201c%1\u201d was changed on this computer and on another device at the same time. Both versions "
               "are in your safe: the other one is now the item \u201c%2\u201d.")
                .arg(taken.first().original, taken.first().copy);
    } else {
        // A long list stays short enough for the screen.
        constexpr qsizetype kShown = 8;
        QStringList copies;
        for (const Taken& made : taken.first(std::min(kShown, taken.size())))
            copies << QStringLiteral("\u2022 ") + made.copy;
        // With 10 copies the first 8 are named and the last line says that there are 2 more, while
        // the sentence above the list still counts 10.
        if (taken.size() > kShown)
            copies << tr("\u2026 and %1 more").arg(taken.size() - kShown);
        message = tr("%1 items were changed on this computer and on another device at the same time. Both versions "
                     "of each are in your safe: the other ones are now these items:\n\n%2")
                      .arg(taken.size())
                      .arg(copies.join(QLatin1Char('\n')));
    }
    return {tr("Conflicting changes were kept"), message};
}

QList<ConflictCopies::Taken> ConflictCopies::takeIntoSafe(const std::shared_ptr<ContextObject>& store) {
    const QString area = store ? directoryOf(*store) : QString();
    const std::shared_ptr<ManagedObjectContext> moc = store ? store->moc() : nullptr;
    // Authentication is tested here too, because this overload can be called without the one that
    // goes through all stores.
    if (area.isEmpty() || !moc || !QFileInfo(area).isDir() || !AuthenticationManagement::isAuthenticated())
        return {};
    QList<Taken> taken;
    // The scan is complete before the loop begins, so deleting kept files does not disturb the
    // directory iterator.
    const auto byItem = keptItemVersions(area);
    for (auto it = byItem.constBegin(); it != byItem.constEnd(); ++it) {
        const std::optional<Taken> made = makeCopy(store, *moc, it.key().first, it.key().second, it.value());
        // One item that cannot be copied keeps its files and does not hold up the others.
        if (!made)
            continue;
        // Kept until now: the copy holds them.
        for (const Kept& kept : it.value())
            forgetKept(area, kept.path);
        taken << *made;
    }
    return taken;
}
