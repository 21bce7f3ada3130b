// The database saves and record helpers of EncFileManagement.
#include "store/files/EncFileManagement.h"

#include "platform/Log.h"
#include "platform/OperationQueue.h"
#include "platform/UserDefaults.h"
#include "store/crypto/Crypto.h"
#include "store/crypto/CryptoHelper.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/errors/ErrorManagement.h"
#include "store/files/FileInformation.h"
#include "store/files/FileStructure.h"
#include "store/records/FileRepresentation.h"
#include "store/resources/BuiltInSettings.h"
#include "store/services/BackupWriterService.h"
#include "store/stores/ContextObject.h"
#include "store/stores/ContextObjectFactory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace {

// Saves record contexts, reports failed saves, and copies, compares and encrypts the attributes of
// CATEGORY and related records. The attribute lists all go through one selector, and
// createCategoryIntoDBContext, compareCat and updateCategory loop over them, so a name added to or
// moved between groups changes what those three do. Encrypted attributes pass through decryptData
// and encryptString, which take the device reference of the record concerned. The mutex guards the
// key writer and the emergency backup flag, and is released before outside code is called.
QStringList selectGroup(const QString& selector, const QStringList& clear, const QStringList& encrypted,
                        const QStringList& other) {
    if (selector == QLatin1String("ENCRYPTED_ONLY"))
        return encrypted;
    if (selector == QLatin1String("NOT_ENCRYPTED_ONLY"))
        return clear;
    // Any unknown selector lands here, so a misspelt one yields the full list instead of an empty
    // one. For FIELD_VALUE that is 2 clear, 3 encrypted and 2 other names, 7 in this order.
    return clear + encrypted + other;
}

} // namespace

// The thread check comes before hasChanges(), so a main-queue context is not even queried from
// another thread while an application object exists. Without an application object the save runs
// on the calling thread.
ManagedObjectContext::SaveResult
EncFileManagement::saveDBInContext(const std::shared_ptr<ManagedObjectContext>& context) {
    if (!context)
        return ManagedObjectContext::SaveResult::NoChanges;
    // A confinement context (a temporary stack) belongs to the thread that made it and saves there.
    if (context->concurrencyType() == ManagedObjectContext::ConcurrencyType::MainQueue &&
        QCoreApplication::instance() && !MainQueue::isMainThread()) {
        QV_LOG(QStringLiteral("Save is not in main thread, call again from main thread."));
        // The lambda holds the shared pointer, which keeps the context alive until the queued save
        // runs. On the main thread the same call passes the check above and does the work; its
        // result goes to nobody, so the caller only ever sees Queued.
        MainQueue::async([context] { EncFileManagement::sharedInstance().saveDBInContext(context); });
        return ManagedObjectContext::SaveResult::Queued;
    }
    if (!context->hasChanges())
        return ManagedObjectContext::SaveResult::NoChanges;
    QString message;
    const ManagedObjectContext::SaveResult result = context->save(&message);
    if (result == ManagedObjectContext::SaveResult::Failed) {
        const Error error(QStringLiteral("RecordStoreErrorDomain"), 1,
                          {{Error::DescriptionKey, message}, {Error::PathKey, context->recordStore()->path()}});
        QV_LOG(
            QStringLiteral("Unresolved error %1, %2").arg(error.localizedDescription(), error.userInfoDescription()));
        // Logging comes first because this call may return without showing anything, when the
        // database file no longer exists.
        manageDBErrorInContext(context, error);
    }
    return result;
}

void EncFileManagement::manageDBErrorInContext(const std::shared_ptr<ManagedObjectContext>& context,
                                               const Error& error) {
    if (!context)
        return;
    const QString path = context->recordStore()->path();
    // A store whose database is gone (removed with its store) only leaves the log line.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    ErrorManagement::displayCriticalError(error, QStringLiteral("save DB"));
}

// categoryId and ENCRYPT_DEVICE sit in the clear group. Code that copies "ALL" therefore copies
// identity and device as well, and compareCat reports them when they differ. The last group is
// reached only through "ALL", so compareCat never looks at ORDER or HELP_TEXT.
QStringList EncFileManagement::getCategoryField(const QString& selector) {
    return selectGroup(selector,
                       {"DESC", "ICON", "IS_MASTER_CODE_PROTECTED", "CUSTOM_STANDARD", "BACKGROUND",
                        "IPHONE_BACKGROUND", "NAME", "ENCRYPT_DEVICE", "categoryId"},
                       {"ENC_PASSWORD", "ENC_PASSWORD_TYPE", "ENC_SEC_ANSWER_1", "ENC_SEC_ANSWER_2",
                        "ENC_SEC_QUESTION_1", "ENC_SEC_QUESTION_2"},
                       {"creationDate", "DEFAULT_CATEGORY", "ORDER", "HELP_TEXT", "PASSWORD_LAST_CHANGED_DATE"});
}

QStringList EncFileManagement::getItemField(const QString& selector) {
    return selectGroup(
        selector,
        {"ENCRYPT_DEVICE", "HAS_CUSTOM_BACKGROUND", "BackgroundImage", "MODIFIED_DATE", "IS_FAVORITE", "encIconURL"},
        {"ENC_FILE_NAME", "ENC_ITEM_NAME"},
        {"itemIdAtCreation", "STATUS", "SEARCH_CRITERIA", "PREVIEW_SECTION", "DESCRIPTION", "CREATED_DATE", "ITEM_ID",
         "COUNT", "TEMPLATE_ITEMNAME", "CONFIG_TYPENAME", "IS_DEFAULT", "CAT_NAME", "ALL_ORDER", "ORDER", "FAV_ORDER",
         "XIB_NAME", "CURRENT_OPENED_TAB"});
}

QStringList EncFileManagement::getFIELD_VALUE_Field(const QString& selector) {
    return selectGroup(selector, {"DATE_CONTENT", "FIELD_NAME"}, {"ENC_STRING_CONTENT", "ENC_JAVA_PATH", "ENC_URL"},
                       {"TYPE", "ATTRIBUTE_1"});
}

// A null reference and an empty one mean different things: null stands for a record without a
// device and returns the plain UTF-8 bytes, empty returns nothing. Callers must keep that
// distinction when they turn a stored value into a string.
std::optional<QByteArray> EncFileManagement::encryptString(const QString& text, const QString& deviceRef) const {
    if (text.isEmpty())
        return std::nullopt;
    // Encryption replaces the contents of this local array, so the bytes returned below are the
    // encrypted ones.
    QByteArray bytes = text.toUtf8();
    if (deviceRef.isNull())
        return bytes;
    // An empty reference names no key: the value is refused rather than kept in the clear.
    if (deviceRef.isEmpty() || !Crypto::encrypWithDeviceIDIfNecessary(bytes, deviceRef))
        return std::nullopt;
    return bytes;
}

std::optional<QString> EncFileManagement::decryptData(const QByteArray& data, const QString& deviceRef) const {
    if (data.isEmpty())
        return std::nullopt;
    // Decryption works in place, so it gets its own deep copy and the caller's bytes stay as they
    // were.
    QByteArray copy(data.constData(), data.size());
    if (!deviceRef.isNull() && (deviceRef.isEmpty() || !Crypto::decryptWithDeviceIDIfNecessary(copy, deviceRef)))
        return std::nullopt;
    // This check also covers bytes that were never encrypted. It has to precede fromUtf8, which
    // would replace invalid sequences with substitute characters instead of failing.
    if (!DataKeyFactory::isDataConsistent(copy))
        return std::nullopt;
    return QString::fromUtf8(copy);
}

void EncFileManagement::setStoreKeyWriter(StoreKeyWriter writer) {
    QMutexLocker lock(&mutex_);
    storeKeyWriter_ = std::move(writer);
}

// The new record belongs to the context as soon as it is inserted, and the caller has to save it.
// A missing context or model, or a failed insertion, gives nullptr before the key writer is
// involved.
ManagedObjectPtr EncFileManagement::createCategoryIntoDBContext(const std::shared_ptr<ManagedObjectContext>& context,
                                                                const std::shared_ptr<ContextObject>& fileContext,
                                                                const ManagedObjectPtr& model) {
    if (!context || !model)
        return nullptr;
    ManagedObjectPtr category = context->insertNewObject(QStringLiteral("CATEGORY"));
    if (!category)
        return nullptr;
    for (const QString& attribute : getCategoryField(QStringLiteral("ALL")))
        category->setValue(attribute, model->value(attribute));
    // Must follow the loop, which has just copied the model's own categoryId. Without a fresh one,
    // two categories would share the id that getCatForItem searches by.
    category->setValue(QStringLiteral("categoryId"), CryptoHelper::getUUID());
    const QString device = category->stringValue(QStringLiteral("ENCRYPT_DEVICE"));
    StoreKeyWriter writer;
    {
        QMutexLocker lock(&mutex_);
        // The writer is copied under the lock and called after its release. QMutex is not
        // recursive by default, so a writer that called back into a locking method of this object
        // would otherwise block itself.
        writer = storeKeyWriter_;
    }
    if (!device.isEmpty() && writer)
        writer(fileContext, device);
    return category;
}

// The link between the records is by value: the item's CAT_NAME holds a categoryId, not the
// category's NAME.
ManagedObjectPtr EncFileManagement::getCatForItem(const ManagedObjectPtr& item) const {
    if (!item || !item->managedObjectContext())
        return nullptr;
    QString error;
    const FetchRequest request{
        QStringLiteral("CATEGORY"),
        Predicate::equal(QStringLiteral("categoryId"), item->stringValue(QStringLiteral("CAT_NAME"))),
        {},
        1};
    const auto found = item->managedObjectContext()->executeFetchRequest(request, &error);
    // An absent result means the fetch failed and is logged; an empty list means no category
    // matches. Both reach the caller as nullptr.
    if (!found) {
        QV_LOG(QStringLiteral("Error retrieving Cat for item : %1").arg(error));
        return nullptr;
    }
    return found->isEmpty() ? nullptr : found->front();
}

QImage EncFileManagement::resizeImage(const QImage& image, int documentType) {
    const QSize size = expectedSizeForDocType(documentType).toSize();
    // QSize::isEmpty() is true when either side is zero or less, so a type without a full expected
    // size leaves the image alone.
    if (size.isEmpty() || image.size() == size || image.isNull())
        return image;
    // The aspect ratio is not kept: a 200 x 100 image scaled to an expected 50 x 50 is squeezed to
    // exactly that size.
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void EncFileManagement::promptEncryptionError() const {
    ErrorManagement::displayCriticalErrorMessage(
        QCoreApplication::translate("Localizable", "An error occured during encryption operation"));
}

bool EncFileManagement::emergencyBackupInProgress() const {
    QMutexLocker lock(&mutex_);
    return emergencyBackupInProgress_;
}

// Runs in a fixed order: write the archive, move it to the documents folder, and only then remove
// the store's database and cache. Each failure returns before the removal, so a new step that can
// fail belongs above it.
void EncFileManagement::createEmergencyBackupForiCloudContext() {
    {
        QMutexLocker lock(&mutex_);
        // Test and set happen under one lock, so of two simultaneous calls only one starts a
        // backup and the other returns silently.
        if (emergencyBackupInProgress_)
            return;
        emergencyBackupInProgress_ = true;
    }
    // The flag stays set until the backup callback ends, so each way out of that callback has to
    // call this. A return without it would block further emergency backups for the life of the
    // process.
    const auto finish = [this] {
        QMutexLocker lock(&mutex_);
        emergencyBackupInProgress_ = false;
    };
    BackupWriterService::instance()->createCrossPlatformBackup(
        BuiltInSettings::emergencyBackupPassword(), [finish](bool written, const QString& archive) {
            // A reported success is not enough: the archive must also exist as a regular file
            // before anything else happens.
            if (!written || archive.isEmpty() || !QFileInfo(archive).isFile()) {
                finish();
                ErrorManagement::displayCriticalErrorMessage(QCoreApplication::translate(
                    "Localizable", "Unrecovered Error in emergency Backup Process. iCloud has been disabled"));
                return;
            }
            // A free name: a file of the user's that happens to bear the archive's name stays as it is.
            const QString target = FileInformation::URLAppendedByCopyIfAlreadyExisting(
                QDir(dirPublicDocument()).filePath(QFileInfo(archive).fileName()));
            if (!FileStructure::moveToURL(archive, target)) {
                ErrorManagement::displayCriticalError(
                    Error::fileError(EIO, QStringLiteral("The emergency backup could not be moved to %1.").arg(target),
                                     archive),
                    QStringLiteral("ermergency Backup"));
                finish();
                return;
            }
            // The data is safe in the backup: the damaged database and its cache go, and the store is built again
            // from its files the next time it opens.
            UserDefaults& defaults = UserDefaults::sharedInstance();
            // The setting is off while the database and cache are deleted and goes back on
            // afterwards, also when no store is linked.
            defaults.setValue(QStringLiteral("iCloudActivated"), false);
            if (const ContextObjectPtr store = ContextObjectFactory::currentlyLinkediCloudContext()) {
                (void)QFile::remove(store->dataBasePath());
                (void)QDir(store->cacheDirectoryPath()).removeRecursively();
            }
            defaults.setValue(QStringLiteral("iCloudActivated"), true);
            finish();
            ErrorManagement::promptMessage(QCoreApplication::translate(
                "Localizable",
                "Your iCloud DB has been corrupted. The system tried to recover it and did an emergency backup in your "
                "iTunes Sharing Folder to protect your data. Please contact the support if you cannot access your data "
                "anymore"));
        });
}

// Yields one entry per differing attribute, clear ones first; a null record on either side gives
// an empty list.
QList<EncFileManagement::CategoryDifference> EncFileManagement::compareCat(const ManagedObjectPtr& imported,
                                                                           const ManagedObjectPtr& local) const {
    QList<CategoryDifference> differences;
    if (!imported || !local)
        return differences;
    for (const QString& attribute : getCategoryField(QStringLiteral("NOT_ENCRYPTED_ONLY"))) {
        if (imported->value(attribute) != local->value(attribute))
            differences.append({attribute, imported, local});
    }
    const QString device = QStringLiteral("ENCRYPT_DEVICE");
    for (const QString& attribute : getCategoryField(QStringLiteral("ENCRYPTED_ONLY"))) {
        // Texts are compared instead of stored bytes, because the same text encrypted for two
        // devices has different bytes. Two values that both give no text, such as two empty ones,
        // count as equal.
        const auto text = [&](const ManagedObjectPtr& record) {
            return decryptData(record->bytesValue(attribute), record->value(device).toString());
        };
        if (text(imported) != text(local))
            differences.append({attribute, imported, local});
    }
    return differences;
}

void EncFileManagement::updateCategory(const ManagedObjectPtr& target, const ManagedObjectPtr& source) const {
    if (!target || !source)
        return;
    // This copies ENCRYPT_DEVICE and categoryId too, so from here on the target carries the
    // source's device reference, and the loop below reads that one for both records.
    for (const QString& attribute : getCategoryField(QStringLiteral("ALL")))
        target->setValue(attribute, source->value(attribute));
    const QString device = QStringLiteral("ENCRYPT_DEVICE");
    for (const QString& attribute : getCategoryField(QStringLiteral("ENCRYPTED_ONLY"))) {
        const std::optional<QString> text =
            decryptData(source->bytesValue(attribute), source->value(device).toString());
        const std::optional<QByteArray> bytes =
            text ? encryptString(*text, target->value(device).toString()) : std::nullopt;
        // An attribute without a readable text, whether empty or not decryptable with a loaded
        // key, ends up null on the target, replacing the bytes copied above.
        target->setValue(attribute, bytes ? QVariant(*bytes) : QVariant());
    }
}

// Two conflicts "A" and "B" give "A" and "B" on separate lines with a break after the last as
// well. An entry without the key adds an empty line, and an empty list gives an empty text.
QString EncFileManagement::summarizeConflict(const QVariantList& conflicts) {
    QString summary;
    for (const QVariant& conflict : conflicts)
        summary += conflict.toMap().value(QStringLiteral("SUMMARY_ENGLISH")).toString() + QLatin1Char('\n');
    return summary;
}

ManagedObjectPtr EncFileManagement::searchFieldValueNamed(const QString& fieldName, const ManagedObjectPtr& item) {
    return FileRepresentation::fieldValueForKey(item, fieldName);
}
