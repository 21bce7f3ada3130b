/*
 * Reads one category directory from disk and brings its database record up to date, then does the
 * same for its items. The factory accepts a location only if its name yields an identifier, and
 * the update then runs from the info file through the optional icon download to TreeRecordWriter
 * and the save. The store decides whether reads are coordinated and whether downloads are awaited;
 * without a store neither happens.
 */
#include "store/stores/CategoryFileObject.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "store/files/FileInformation.h"
#include "store/files/FileStructure.h"
#include "store/passcodes/AuthenticationManagement.h"
#include "store/stores/ContextManagement.h"
#include "store/stores/TreeRecordWriter.h"

#include <QDir>
#include <QFileInfo>

std::unique_ptr<CategoryFileObject>
CategoryFileObject::fileObjectAtURL(const QString& url, const std::shared_ptr<ManagedObjectContext>& moc,
                                    const ContextObjectPtr& context) {
    if (!isReadableLocation(url))
        return nullptr;
    // The name must be "c_" followed by a valid identifier; other directories in the tree give no
    // reader, which is how callers filter a listing.
    const std::optional<QString> id =
        TreeRecordWriter::idFromDirectoryName(QFileInfo(url).fileName(), QStringLiteral("c_"));
    if (!id)
        return nullptr;
    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<CategoryFileObject>(new CategoryFileObject(url, moc, context, *id));
}

QString CategoryFileObject::infoURL() const {
    return QDir(url()).filePath(QStringLiteral("category-info.plist"));
}

bool CategoryFileObject::needCoordination() const {
    return context() && context()->synchronized();
}

bool CategoryFileObject::shouldLaunchDownloadIfNecesary() const {
    return context() && context()->shareAcrossMultipleDevice();
}

QList<std::shared_ptr<ItemFileObject>> CategoryFileObject::itemFileObjects() const {
    QList<std::shared_ptr<ItemFileObject>> readers;
    // A directory that cannot be listed counts as empty, and entries that are not items give a
    // null reader and are left out.
    for (const QString& entry : FileInformation::listDirectory(url()).value_or(QStringList())) {
        if (auto reader = ItemFileObject::fileObjectAtURL(entry, moc(), context()))
            readers.append(std::move(reader));
    }
    return readers;
}

ManagedObjectPtr CategoryFileObject::catFromDBWithID(const QString& categoryId) const {
    return moc() ? TreeRecordWriter::categoryWithID(*moc(), categoryId) : nullptr;
}

bool CategoryFileObject::categoryUpdateProcessWithCategoryID(const QString& categoryId, const QVariantMap& categoryInfo,
                                                             bool notify) {
    if (!moc())
        return false;
    const TreeRecordWriter::Outcome outcome =
        TreeRecordWriter::updateOrCreateCategory(*moc(), categoryId, categoryInfo);
    // No record means failure and returns false. A record that was neither created nor changed
    // returns true at once, which avoids a needless save and notification.
    if (!outcome.record || !(outcome.created || outcome.changed))
        return outcome.record != nullptr;
    (void)ContextManagement::saveDBForMOC(moc());
    // Posted after the save was requested, and held back while nobody is logged in.
    if (notify && AuthenticationManagement::isAuthenticated())
        NotificationCenter::defaultCenter().post(Notifications::changeOnCategory, QVariant(),
                                                 {{Notifications::Key::catList, QStringList{categoryId}},
                                                  {Notifications::Key::changeType, Notifications::ChangeType::update}});
    return true;
}

void CategoryFileObject::updateOrCreateInDBWithNotification(bool notify) {
    // The file test comes first, so no coordinated read is started for a missing info file.
    // Without readable information the whole category is left alone, items included.
    const std::optional<QVariantMap> info = QFileInfo(infoURL()).isFile()
                                                ? FileStructure::readDictCoordinated(infoURL(), needCoordination())
                                                : std::nullopt;
    if (!info)
        return;
    if (isIconFile(info->value(QStringLiteral("ICON")).toString())) {
        const QString icon = QDir(url()).filePath(QStringLiteral("categoryIcon"));
        // Only a failed download on a shared store stops the update here, before the record or any
        // item is touched; a later pass can then take the category as a whole.
        if (FileInformation::fileExist(icon) && shouldLaunchDownloadIfNecesary() &&
            !FileStructure::downloadAndWait(icon)) {
            QV_LOG(QStringLiteral("itemIcon is missing for cat:%1").arg(catID_));
            return;
        }
    }
    (void)categoryUpdateProcessWithCategoryID(catID_, *info, notify);
    // Items come after their category, so its record has been written first. They are read even
    // when the category itself was unchanged.
    for (const std::shared_ptr<ItemFileObject>& reader : itemFileObjects())
        reader->updateOrCreateInDBWithNotification(notify);
}
