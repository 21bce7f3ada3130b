// Bringing a restored backup into a store: its information, append and replace.
#include "backup/ImportExportUtil.h"

#include "platform/Log.h"
#include "platform/OperationQueue.h"
#include "store/crypto/CryptoHelper.h"
#include "store/files/EncFileManagement.h"
#include "store/files/FileInformation.h"
#include "store/files/FileStructure.h"
#include "store/resources/LocaleManager.h"
#include "store/services/ModelServices.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/ContextObjectFactory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

// Both are keys of category records: the first is read and rewritten when an append places the
// backup's categories, the second is read to report the ids of the copies.
const QString kOrder = QStringLiteral("ORDER");
const QString kCategoryId = QStringLiteral("categoryId");

// Zero and one have phrases of their own; other counts take the plural phrase. The number goes in
// after the translation, so the text that is looked up stays the same for every count: 3 with "%i
// cards" looks up "%i cards" and then puts 3 in place of "%i".
QString countText(qint64 count, const char* none, const char* one, const char* many) {
    if (count == 0)
        return LocaleManager::translate(QLatin1String(none));
    if (count == 1)
        return LocaleManager::translate(QLatin1String(one));
    return LocaleManager::translate(QLatin1String(many)).replace(QLatin1String("%i"), QString::number(count));
}

// One system call renames a whole folder, with no fallback to copying, so it fails when the two
// paths lie on different file systems. The names go through Qt's file name encoding because
// std::rename takes bytes.
bool renamePath(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The state of one append, shared by its steps and its time-out.
struct AppendRun {
    ImportExportUtil::ContextPtr backup;
    ImportExportUtil::ContextPtr target;
    QList<ManagedObjectPtr> sources;
    // The records made in the target so far, kept so that finish can delete them again when a
    // later step fails.
    QList<ManagedObjectPtr> created;
    // Filled in step with created, and emptied on failure so that the completion does not hand out
    // ids of deleted categories.
    QStringList ids;
    ImportExportUtil::AppendCompletion completion;
    int timeoutMs = 0;
    // Index in sources of the copy under way, -1 before the first. Time-outs and copy reports keep
    // the step they were started with and compare it with this one to learn whether they are out
    // of date.
    int step = -1;
    bool finished = false;
    // Lets a copy that reports late tell a failed append, whose leftovers must go, from one that
    // ended well.
    bool succeeded = false;

    // Ends the append once: the last copy, a failed copy and a time-out may all come here, and the
    // first call wins. The copies are undone before the completion runs, so the caller sees the
    // target in its final state.
    void finish(bool success, const QString& error) {
        if (finished)
            return;
        // Set before the deletions and the completion, so that a call arriving through either of
        // them returns at once.
        finished = true;
        succeeded = success;
        if (!success) {
            // Nothing half-done stays in the target.
            for (const ManagedObjectPtr& category : std::as_const(created))
                (void)ModelServices::instance()->deleteCategory(target, category, true, true);
            ids.clear();
        }
        // The backup is null when the append was refused for want of a context, and that refusal
        // also ends here.
        if (backup)
            backup->releaseMoc();
        if (completion)
            completion(success, ids, error);
    }
};

// Copies one category and queues itself for the next. The step is raised first: with three sources
// the calls see 0, 1 and 2, and the fourth sees 3 and finishes with success. An empty backup
// therefore succeeds at once with no ids.
void importNext(const std::shared_ptr<AppendRun>& run) {
    if (run->finished)
        return;
    const int step = ++run->step;
    if (step >= run->sources.size())
        return run->finish(true, QString());
    const ManagedObjectPtr source = run->sources.at(step);
    // The limit holds for one copy, not for the whole append. The timer is not stopped when its
    // copy ends; it fires later, finds that the step has moved on and does nothing. Until then it
    // keeps the run alive.
    QTimer::singleShot(run->timeoutMs, [run, step] {
        if (run->step == step)
            run->finish(false, QStringLiteral("Copying a category of the backup took too long; nothing was added."));
    });
    ContextManagement::sharedInstance().createCategory(
        source, 0, 1, run->target, [run, step](const ManagedObjectPtr& category, bool ok) {
            if (run->finished || run->step != step) {
                // A copy that reports after the append ended (it timed out) must not stay behind in the target.
                if (ok && category && !run->succeeded)
                    (void)ModelServices::instance()->deleteCategory(run->target, category, true, true);
                return;
            }
            // A report of success without a record counts as a failure too, since there would be
            // nothing to undo or to name.
            if (!ok || !category)
                return run->finish(false, QStringLiteral("A category of the backup could not be copied; nothing was "
                                                         "added."));
            run->created << category;
            run->ids << category->stringValue(kCategoryId);
            // The next copy starts once this one has returned, so that copies never nest.
            MainQueue::async([run] { importNext(run); });
        });
}

} // namespace

QString ImportExportUtil::localizedTextForCategoryCount(qint64 count) {
    return countText(count, "No category", "1 category", "%i categories");
}

QString ImportExportUtil::localizedTextForItemCount(qint64 count) {
    return countText(count, "No card", "1 card", "%i cards");
}

// Reports through the completion on the main queue, also when the database could not be lent:
// success is then false and the map is empty. The date and size come from the file at the path,
// the counts from the context, so both must belong to the same backup.
void ImportExportUtil::retrieveBackupInfoAtPath(const QString& path, const ContextPtr& context,
                                                const InfoCompletion& completion) {
    // The registry belongs to the main thread: the database is lent there, after the caller's turn.
    MainQueue::async([path, context, completion] {
        // The task below fills these two by reference and the completion reads them right after,
        // which relies on executeTask running its task before it returns.
        bool success = false;
        QVariantMap info;
        ContextManagement::sharedInstance().executeTask(
            [&](bool ok, const std::shared_ptr<ManagedObjectContext>& moc) {
                if (!ok || !moc)
                    return;
                const qint64 categories = ContextManagement::categoryCountInManagedContext(moc);
                const qint64 items = ContextManagement::itemCountInManagedContext(moc);
                // A date or size that cannot be had becomes an empty text and does not make the
                // whole report fail.
                info.insert(QStringLiteral("modificationDate"),
                            FileInformation::localizedModificationDate(path).value_or(QString()));
                info.insert(QStringLiteral("fileSize"), FileInformation::localizedSize(path).value_or(QString()));
                // The plain counts are narrowed to int for the map, while the texts are made from
                // the full 64-bit values.
                info.insert(QStringLiteral("categoryCount"), int(categories));
                info.insert(QStringLiteral("categoryLocalCount"), localizedTextForCategoryCount(categories));
                info.insert(QStringLiteral("itemCount"), int(items));
                info.insert(QStringLiteral("itemLocalCount"), localizedTextForItemCount(items));
                success = true;
            },
            context);
        if (completion)
            completion(success, info);
    });
}

// Prepares keys, key files and order, then starts the chain of copies in importNext. Further
// copies are queued, so this can return before the append is over; the outcome is told through the
// completion alone. It uses the registry and so belongs on the main thread.
void ImportExportUtil::importInAppendModeFromBackupContext(const ContextPtr& backup, const ContextPtr& target,
                                                           const AppendCompletion& completion,
                                                           const DataKeyTable* backupKeys, int timeoutMs) {
    auto run = std::make_shared<AppendRun>();
    run->backup = backup;
    run->target = target;
    run->completion = completion;
    run->timeoutMs = timeoutMs;
    if (!backup || !target)
        return run->finish(false, QStringLiteral("There is no restored backup to add."));
    QString keysError;
    // The keys are merged before any category is copied, so a conflicting key ends the append
    // while the target still has its old categories only.
    if (backupKeys && !restoreCrossPlateformKeys(*backupKeys, target, &keysError)) {
        showFailure(keysError);
        return run->finish(false, keysError);
    }

    // Key files of devices the target does not know yet.
    for (const QString& file : FileInformation::listDirectory(backup->dataKeyDirectory()).value_or(QStringList())) {
        const QString destination = QDir(target->dataKeyDirectory()).filePath(QFileInfo(file).fileName());
        // Files are matched by name alone, and the target's own file wins over the backup's.
        if (QFileInfo::exists(destination))
            continue;
        if (!QDir().mkpath(target->dataKeyDirectory()) || !FileInformation::copyItemToURL(file, destination))
            return run->finish(false, QStringLiteral("The backup's key files could not be added to the safe."));
    }
    ContextObjectFactory::fileContextDefault()->updateAllContextKeysFromAppCentralKeyFileWithCompletion(nullptr);

    ContextManagement& registry = ContextManagement::sharedInstance();
    const auto backupMoc = registry.managedObjectContextForType(backup, true);
    const auto targetMoc = registry.managedObjectContextForType(target, true);
    const auto sources = ContextManagement::categoryInManagedContext(backupMoc);
    const auto existing = ContextManagement::categoryInManagedContext(targetMoc);
    // One test covers all four results, before either list is dereferenced.
    if (!backupMoc || !targetMoc || !sources || !existing)
        return run->finish(false, QStringLiteral("The restored backup or the safe could not be opened."));
    // Above the target's first category, in the backup's order.
    double first = 0.0;
    // The search starts at 0, so the result is never above 0. Target orders 1, 2, 3 give 0; orders
    // -2, 0, 1 give -2.
    for (const ManagedObjectPtr& category : *existing)
        first = std::min(first, category->doubleValue(kOrder));
    // The new order is set on the backup's own records before they are copied. With three sources
    // and a first of 0 they get -3, -2 and -1: all below the target's smallest value, and still in
    // their old sequence.
    for (qsizetype i = 0; i < sources->size(); ++i)
        (void)sources->at(i)->setValue(kOrder, first - double(sources->size() - i));
    run->sources = *sources;
    importNext(run);
}

// Swaps folders by renaming: the target's folder is set aside, the restored one takes its place
// and is opened, and the old one is deleted only once the categories could be read. Until then
// rollBack can undo the swap.
bool ImportExportUtil::importInReplaceModeFromBackupContext(const ContextPtr& backup, const ContextPtr& target,
                                                            QString* error, const DataKeyTable* backupKeys) {
    auto fail = [error](const QString& text) {
        QV_WARN(text);
        if (error)
            *error = text;
        return false;
    };
    if (!backup || !target)
        return fail(QStringLiteral("There is no restored backup to put in place."));
    const QString restored = backup->directoryPath();
    const QString place = target->directoryPath();
    // Checked before anything of the target is touched, since a backup without its database or its
    // tree could not stand in for the safe.
    if (!QFileInfo(backup->dataBasePath()).isFile() || !QFileInfo(backup->contextRootDirectoryPath()).isDir())
        return fail(QStringLiteral("The restored backup is not complete; the safe was left as it was."));
    QString keysError;
    // A key conflict is found here, while both folders are still where they were.
    if (backupKeys && !restoreCrossPlateformKeys(*backupKeys, target, &keysError)) {
        showFailure(keysError);
        return fail(keysError);
    }

    ContextManagement& registry = ContextManagement::sharedInstance();
    // Both stores are closed before their folders move, so that no open database belongs to a path
    // that is about to change.
    if (registry.isRegistered(backup->name()))
        registry.releaseMOCForType(backup);
    registry.releaseMOCForType(target);
    // A sibling of the target's folder, so the rename stays within one parent directory; the
    // unique suffix keeps it clear of what an earlier replace may have left.
    const QString aside = QStringLiteral("%1.replaced-%2").arg(place, CryptoHelper::getUUID());
    // Noted before the rename, because afterwards the place is empty either way. It tells the
    // later steps whether there is an old folder to bring back or delete.
    const bool hadPlace = QFileInfo::exists(place);
    // The paths are worked out anew before the database is opened from them. A null result means
    // that it did not open.
    auto reopen = [&registry, &target] {
        target->regenerateAllContextPath();
        return registry.managedObjectContextForType(target, true);
    };
    if (hadPlace && !renamePath(place, aside)) {
        (void)reopen();
        return fail(QStringLiteral("The safe's folder could not be set aside; the safe was left as it was."));
    }
    // Serves two failures. If the restored folder never arrived, the place is empty and just the
    // old folder returns. If it arrived but could not be read, it first goes back to where it came
    // from, because the old folder needs the place free.
    auto rollBack = [&](const QString& text) {
        registry.releaseMOCForType(target);
        if (QFileInfo::exists(place))
            (void)renamePath(place, restored);
        if (hadPlace)
            (void)renamePath(aside, place);
        (void)reopen();
        return fail(text);
    };
    if (!renamePath(restored, place))
        return rollBack(QStringLiteral("The restored backup could not be moved into place; the safe was left as "
                                       "it was."));
    const auto moc = reopen();
    // Opening is not proof enough: the categories must also be readable, or the swap is undone.
    const auto categories = moc ? ContextManagement::categoryInManagedContext(moc) : std::nullopt;
    if (!categories)
        return rollBack(QStringLiteral("The restored backup could not be opened; the safe was left as it was."));

    // From here on there is no way back, so the steps that follow do not turn the result into a
    // failure.
    if (hadPlace)
        FileStructure::removeFile(aside);
    // Pictures made for the old records mean nothing now.
    (void)EncFileManagement::removeContentOfDirectoryAtPath(target->cacheDirectoryPath());
    target->regenerateAllContextPath();
    for (const ManagedObjectPtr& category : *categories)
        (void)ModelServices::instance()->saveCatFile(target, category);
    ContextObjectFactory::fileContextDefault()->updateAllContextKeysFromAppCentralKeyFileWithCompletion(nullptr);
    return true;
}
