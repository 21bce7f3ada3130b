/*
 * Adapts the backup engine's results to the bytes and item lists that the packager interface
 * promises. When preparing, the engine leaves a file, which takePackage() turns into bytes and
 * deletes. When restoring, the engine fills the import-backup store, from which
 * itemsWaitingInImportStore() reads the items. Both engine callbacks collect their result at once
 * and leave only the caller's completion to later().
 */
#include "sharing/SharingPackagerQVIS.h"

#include "backup/ImportExportUtil.h"
#include "model/categories/CategoryInteractionController.h"
#include "platform/Log.h"
#include "store/records/FetchRequest.h"
#include "store/records/ManagedObjectContext.h"
#include "store/stores/ContextObject.h"
#include "store/stores/ContextObjectFactory.h"

#include <QFile>
#include <QTimer>

namespace {

// The engine may answer before the call returns (a check that fails at once); callers are promised the answer
// afterwards, on the main thread.
void later(std::function<void()> work) {
    // The timer fires in the thread that calls later(), so the main-thread promise depends on the
    // engine answering there.
    QTimer::singleShot(0, std::move(work));
}

// The whole package, read once and removed: it holds the items sealed only by the six-digit key.
std::optional<QByteArray> takePackage(const QString& path) {
    QFile file(path);
    std::optional<QByteArray> bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    // The file is closed before removal, since some platforms refuse to delete an open file.
    // Removal is tried even when opening failed.
    file.close();
    if (!QFile::remove(path))
        QV_WARN(QStringLiteral("the written share package could not be removed"));
    // An unreadable file and an empty one both count as no package. A failed removal is only
    // logged and the bytes are still returned.
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace

void SharingPackagerQVIS::install() {
    SharingPackager::setInstance(std::make_shared<SharingPackagerQVIS>());
}

void SharingPackagerQVIS::prepareSharingForItems(const QList<ItemICPtr>& items, const QString& salt,
                                                 const QString& accessKey, const Progress& progress,
                                                 const Prepared& completion) {
    ImportExportUtil::prepareSharingForItems(
        items, salt, accessKey, [] { return false; }, progress,
        [completion](const ImportExportResult& result) {
            // Success of the engine is not enough: if the file yields no bytes, this stays empty
            // and the completion receives false.
            std::optional<QByteArray> package;
            if (result.success)
                package = takePackage(result.path);
            else if (!result.error.isEmpty())
                QV_WARN(QStringLiteral("the share package was not written: %1").arg(result.error));
            later([completion, package] { completion(package.has_value(), package.value_or(QByteArray())); });
        });
}

void SharingPackagerQVIS::restoreSharingFromData(const QByteArray& package, const QString& salt,
                                                 const QString& accessKey, const Progress& progress,
                                                 const Restored& completion) {
    ImportExportUtil::restoreSharingFromData(
        package, salt, accessKey, [] { return false; }, progress,
        [completion](const ImportExportResult& result) {
            // The items are read now, not in the deferred call, so the list reflects the store at
            // the moment the engine finished. A success with nothing found still reports true,
            // with an empty list.
            const QList<ItemICPtr> items = result.success ? itemsWaitingInImportStore() : QList<ItemICPtr>();
            later([completion, ok = result.success, items] { completion(ok, items); });
        });
}

QList<ItemICPtr> SharingPackagerQVIS::itemsWaitingInImportStore() {
    const ContextObjectPtr store = ContextObjectFactory::fileContextImportBackup();
    const auto moc = store ? store->moc() : nullptr;
    if (!moc)
        return {};
    // Categories with equal ORDER are told apart by categoryId, so the choice of the first one
    // does not vary between calls.
    const auto first =
        moc->executeFetchRequest(FetchRequest{QStringLiteral("CATEGORY"),
                                              Predicate(),
                                              {{QStringLiteral("ORDER"), true}, {QStringLiteral("categoryId"), true}},
                                              1});
    // No fetch result, no category and no store all end in an empty list, so the caller cannot
    // tell them apart.
    if (!first || first->isEmpty())
        return {};
    const CatICPtr category = CategoryInteractionController::CategoryInteractionControllerWithCat(first->first());
    return category ? category->itemICInCategory() : QList<ItemICPtr>();
}
