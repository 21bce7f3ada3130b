/*
 * Keeps the settings of automatic backups in the user defaults, decides when a backup is due and
 * carries it out. A run has ImportExportUtil write an archive, moves it into the backup folder
 * through publish(), and only then records the date and name, so a failed run leaves the previous
 * date in force. The entry that first tests whether a backup is due also prunes old files after a
 * success; the direct one does not. The menu methods translate between stored numbers and row
 * indexes with the tables of TimePickerModel.
 */
#include "backup/AutomatedBackupUtil.h"

#include "backup/FilePublish.h"
#include "backup/ImportExportUtil.h"
#include "model/periods/TimePickerModel.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "store/crypto/CryptoHelper.h"
#include "store/files/EncFileManagement.h"
#include "store/files/FileInformation.h"
#include "store/resources/LocaleManager.h"
#include "store/services/ShellServices.h"
#include "store/util/DateUtilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>

namespace {
// These strings are the keys of values already stored, so their spelling is fixed: changing one
// would make the existing setting read as unset.
const QString kActivated = QStringLiteral("isAutoBackuActivated");
const QString kFrequency = QStringLiteral("backupFrequency");
const QString kMaxFiles = QStringLiteral("maxNbBackupFile");
const QString kPassword = QStringLiteral("backupPassword");
const QString kLastDate = QStringLiteral("lastBackupDate");
const QString kLastName = QStringLiteral("lastTimeBackupFileName");
const QString kDirectory = QStringLiteral("backupDirectory");

UserDefaults& defaults() {
    return UserDefaults::sharedInstance();
}
} // namespace

AutomatedBackupUtil& AutomatedBackupUtil::sharedInstance() {
    static AutomatedBackupUtil instance;
    return instance;
}

void AutomatedBackupUtil::resetSharedInstance() {
    // Clears only the injected clock; the stored settings are left as they are.
    sharedInstance().now_ = nullptr;
}

void AutomatedBackupUtil::setClock(std::function<QDateTime()> now) {
    now_ = std::move(now);
}

QDateTime AutomatedBackupUtil::now() const {
    // An empty function means the system clock, in local time.
    return now_ ? now_() : QDateTime::currentDateTime();
}

bool AutomatedBackupUtil::isAutoBackuActivated() const {
    return defaults().boolForKey(kActivated);
}

void AutomatedBackupUtil::setIsAutoBackuActivated(bool on) {
    // The signal goes out only when setValue answers true. The other announcing setters follow the
    // same pattern.
    if (defaults().setValue(kActivated, on))
        emit isAutoBackuActivatedChanged();
}

int AutomatedBackupUtil::backupFrequency() const {
    return int(defaults().integerForKey(kFrequency, 1));
}

void AutomatedBackupUtil::setBackupFrequency(int days) {
    if (defaults().setValue(kFrequency, days))
        emit localizedDescriptionOfNextBackupDateChanged();
}

int AutomatedBackupUtil::maxNbBackupFile() const {
    // Unset reads as 0, which keeps every file: nothing is pruned until a number is chosen.
    return int(defaults().integerForKey(kMaxFiles, 0));
}

void AutomatedBackupUtil::setMaxNbBackupFile(int count) {
    defaults().setValue(kMaxFiles, count);
}

QString AutomatedBackupUtil::backupPassword() const {
    const QByteArray stored = defaults().dataForKey(kPassword);
    // A failed decryption gives an empty string, which performAutomatedBackupWithCompletion treats
    // as having no password.
    return EncFileManagement::sharedInstance().decryptData(stored, CryptoHelper::getDeviceID()).value_or(QString());
}

void AutomatedBackupUtil::setBackupPassword(const QString& password) {
    if (password.isEmpty())
        return;
    const std::optional<QByteArray> sealed =
        EncFileManagement::sharedInstance().encryptString(password, CryptoHelper::getDeviceID());
    // Never stored in the clear: without this device's key the password is not kept.
    if (!sealed || sealed->isEmpty())
        return;
    if (defaults().setValue(kPassword, *sealed))
        emit backupPasswordChanged();
}

QDateTime AutomatedBackupUtil::lastTimeBackupStamp() const {
    const QVariant stored = defaults().value(kLastDate);
    // The stored date may come back as text instead of a date value, for example
    // "2024-05-01T18:00:00", and is then parsed as ISO.
    if (stored.typeId() == QMetaType::QString)
        return QDateTime::fromString(stored.toString(), Qt::ISODate);
    // A missing value converts to an invalid date, which the callers take to mean that no backup
    // was made yet.
    return stored.toDateTime();
}

void AutomatedBackupUtil::setLastTimeBackupStamp(const QDateTime& when) {
    // Each change is written to the settings file at once.
    if (!(when.isValid() ? defaults().setValue(kLastDate, when) : defaults().removeObjectForKey(kLastDate)))
        return;
    // Both descriptions are derived from this date, so all three signals belong together; a view
    // bound to one of them would otherwise go stale.
    emit lastTimeBackupStampChanged();
    emit localizedDescriptionOfLastBackupDateChanged();
    emit localizedDescriptionOfNextBackupDateChanged();
}

QString AutomatedBackupUtil::lastBackupFileName() const {
    return defaults().stringForKey(kLastName);
}

void AutomatedBackupUtil::setLastBackupFileName(const QString& name) {
    defaults().setValue(kLastName, name);
}

QString AutomatedBackupUtil::URLBackupDirectory() const {
    const QString path = defaults().stringForKey(kDirectory);
    // An empty path stands for the default folder, so callers always get a folder to work with,
    // even before one has been written down.
    return path.isEmpty() ? defaultBackupDirectory() : path;
}

void AutomatedBackupUtil::setURLBackupDirectory(const QString& path) {
    if (defaults().setValue(kDirectory, path))
        emit URLBackupDirectoryChanged();
}

QString AutomatedBackupUtil::defaultBackupDirectory() {
    return EncFileManagement::dirPublicDocument();
}

bool AutomatedBackupUtil::resetBackupDirectoryIfUnusable() {
    const QString stored = defaults().stringForKey(kDirectory);
    if (stored.isEmpty()) {
        // First use: the default folder is written down.
        setURLBackupDirectory(defaultBackupDirectory());
        // Answers false although a path was stored: no earlier choice was given up, so there is no
        // reset to report.
        return false;
    }
    const QFileInfo folder(stored);
    // A relative path is refused even if it exists, because its meaning would change with the
    // current directory of the process.
    if (folder.isAbsolute() && folder.isDir() && folder.isWritable())
        return false;
    const QString fallback = defaultBackupDirectory();
    // Cleaning both paths makes "/a/b/" and "/a/b" equal, so an unusable default folder is not
    // reported as a reset at every call.
    if (QDir::cleanPath(stored) == QDir::cleanPath(fallback))
        return false; // nothing better to go back to
    setURLBackupDirectory(fallback);
    return true;
}

namespace {

// The pop-up rows as the period tables' own type, for their look-ups.
TimePeriodTable periodTable(const QVariantList& rows) {
    TimePeriodTable table;
    for (const QVariant& row : rows) {
        const QVariantMap map = row.toMap();
        table.append(
            {map.value(QStringLiteral("time")).toString(), map.value(QStringLiteral("description")).toString()});
    }
    return table;
}

// The value of the row at `index`; nothing for an index outside the rows.
std::optional<int> valueAtIndex(int index, const QVariantList& rows) {
    // Guards the table look-up against indexes such as -1, which a pop-up without a selection can
    // hand over.
    if (index < 0 || index >= rows.size())
        return std::nullopt;
    return int(TimePickerModel::timeIntervalAtIndex(index, periodTable(rows)));
}

} // namespace

QVariantList AutomatedBackupUtil::backupFrequencyAvailable() {
    QVariantList rows;
    for (const TimePeriod& period : TimePickerModel::timePickerLongPeriodWithNever(false))
        rows.append(
            QVariantMap{{QStringLiteral("description"), period.description}, {QStringLiteral("time"), period.time}});
    return rows;
}

QVariantList AutomatedBackupUtil::maxNbBackupFileAvailable() {
    // The number is stored as text under the same keys as the frequency rows, so that
    // periodTable() can read both lists.
    auto row = [](const QString& description, int count) {
        return QVariantMap{{QStringLiteral("description"), description},
                           {QStringLiteral("time"), QString::number(count)}};
    };
    return {row(QStringLiteral("10"), 10), row(QStringLiteral("50"), 50), row(QStringLiteral("100"), 100),
            row(LocaleManager::translate(QStringLiteral("All")), 0)};
}

int AutomatedBackupUtil::backupFrequencyIndex() const {
    // The rows are rebuilt and searched at each call, so the index follows the stored number and
    // is never stored itself.
    return TimePickerModel::indexForInterval(backupFrequency(), periodTable(backupFrequencyAvailable()));
}

void AutomatedBackupUtil::setBackupFrequencyIndex(int index) {
    if (const std::optional<int> days = valueAtIndex(index, backupFrequencyAvailable()))
        setBackupFrequency(*days);
}

int AutomatedBackupUtil::maxNbBackupFileIndex() const {
    return TimePickerModel::indexForInterval(maxNbBackupFile(), periodTable(maxNbBackupFileAvailable()));
}

void AutomatedBackupUtil::setMaxNbBackupFileIndex(int index) {
    if (const std::optional<int> count = valueAtIndex(index, maxNbBackupFileAvailable()))
        setMaxNbBackupFile(*count);
}

QString AutomatedBackupUtil::localizedDescriptionOfLastBackupDate() const {
    const QDateTime last = lastTimeBackupStamp();
    return last.isValid() ? DateUtilities::longFormatDescription(last)
                          : LocaleManager::translate(QStringLiteral("Never"));
}

QString AutomatedBackupUtil::localizedDescriptionOfNextBackupDate() const {
    const QDateTime last = lastTimeBackupStamp();
    // With a last backup on 1 May and a frequency of 7 this shows 8 May. The day may lie in the
    // past when a backup is overdue.
    return DateUtilities::longFormatDayOnly(last.isValid() ? last.addDays(backupFrequency()) : now());
}

bool AutomatedBackupUtil::needBackupToBePerformed() const {
    if (!isAutoBackuActivated())
        return false;
    const QDateTime current = now();
    QDateTime reference = lastTimeBackupStamp();
    if (!reference.isValid())
        reference = current.addDays(-1);
    // Whole days: a day counts once the same time of day is reached again.
    qint64 days = reference.daysTo(current);
    // daysTo() counts changes of date, not full days. From 1 May 18:00 to 3 May 09:00 it gives 2,
    // but 1 May plus 2 days is 3 May 18:00, still ahead, so the count drops to 1. With a frequency
    // of 2 the backup becomes due at 18:00. A last date in the future gives no positive count.
    if (days > 0 && reference.addDays(days) > current)
        --days;
    return days >= backupFrequency();
}

void AutomatedBackupUtil::performAutomatedBackupIfNecessaryWithCompletion(const Completion& completion) {
    // Not being due is reported as success with an empty error, so callers cannot tell it from a
    // backup that was made.
    if (!needBackupToBePerformed()) {
        if (completion)
            completion(true, QString());
        return;
    }
    // The pruning waits for the new backup: a failed backup removes nothing.
    performAutomatedBackupWithCompletion([this, completion](bool success, const QString& error) {
        if (success)
            cleanOldBackupIfNecessary();
        if (completion)
            completion(success, error);
    });
}

void AutomatedBackupUtil::performAutomatedBackupWithCompletion(const Completion& completion) {
    const QString password = backupPassword();
    // Checked before any archive is written. It also covers a password that is stored but cannot
    // be decrypted at the moment.
    if (password.isEmpty()) {
        if (completion)
            completion(false, QStringLiteral("no backup password"));
        return;
    }
    ImportExportUtil::createCrossPlateformBackupWithUserPassword(
        password, [] { return false; }, nullptr,
        [this, completion](const ImportExportResult& result) {
            // Takes the completion by reference, which holds because this helper is used only
            // while the enclosing callback runs.
            auto finish = [&completion](bool success, const QString& error) {
                if (completion)
                    completion(success, error);
            };
            // The writer's reason is the one the user is told (it names what could not be backed up).
            if (!result.success)
                return finish(false,
                              result.error.isEmpty() ? QStringLiteral("createUniversalBackupFailed") : result.error);
            // The archive in the temporary folder is removed whatever happens next: it holds the whole safe.
            auto abandon = [&](const QString& error) {
                QFile::remove(result.path);
                finish(false, error);
            };
            const QString folder = URLBackupDirectory();
            // mkpath() also succeeds for a folder that already exists and creates a missing one
            // again, so write access needs its own test.
            if (!QDir().mkpath(folder) || !QFileInfo(folder).isWritable())
                return abandon(QStringLiteral("Cannot access secured URL %1").arg(folder));
            const QString name = QFileInfo(result.path).fileName();
            const QString target = QDir(folder).filePath(name);
            // exists() follows links and answers false for a link whose target is gone; the second
            // test catches that case, so the name counts as taken.
            if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
                return abandon(QStringLiteral("Cannot save backup because a file already exist at URL %1").arg(target));
            QString error;
            // The checks above only give clearer messages: a file could still appear in between,
            // and the rename that refuses to replace is what protects it.
            if (!publish(result.path, target, &error))
                return abandon(error);
            // Recorded only once the file is in place. The time is that of completion, so the next
            // interval is counted from here and not from the start of the run.
            setLastTimeBackupStamp(now());
            setLastBackupFileName(name);
            // Written, but not whole: the user is told what the backup lacks.
            if (!result.notice.isEmpty())
                ShellServices::instance()->displayWarningWithTitle(
                    LocaleManager::translate(QStringLiteral("Automatic Backup")),
                    LocaleManager::translate(QStringLiteral("The automatic backup was saved as \"%1\".\n\n%2"))
                        .arg(QDir::toNativeSeparators(target), result.notice));
            finish(true, QString());
        });
}

bool AutomatedBackupUtil::publish(const QString& archive, const QString& target, QString* error) {
    // On the same disk one rename publishes the archive; it never replaces a file of that name.
    bool crossDevice = false;
    if (FilePublish::renameFile(archive, target, false, error, &crossDevice))
        return true;
    // Copying helps only when the two paths lie on different disks. Any other failure, such as a
    // name already taken, is passed on as it is.
    if (!crossDevice)
        return false;
    // The backup folder lies on another disk: a copy beside the target, synced, then renamed to its name.
    const QString temporary =
        QDir(QFileInfo(target).path())
            .filePath(QStringLiteral(".%1.partial-%2").arg(QFileInfo(target).fileName(), CryptoHelper::getUUID()));
    // The order carries the guarantee: the copy is synced before it gets its final name, so that
    // name never stands for data still waiting to be written. The first step that fails stops the
    // chain.
    const bool published = QFile::copy(archive, temporary) && FilePublish::syncFile(temporary, error) &&
                           FilePublish::renameFile(temporary, target, false, error);
    if (!published) {
        QFile::remove(temporary);
        // QFile::copy() puts no text into `error`, so a general message fills the gap. The pointer
        // is used without a test and must not be null.
        if (error->isEmpty())
            *error = QStringLiteral("The backup could not be copied into %1.").arg(QFileInfo(target).path());
        return false;
    }
    // The source goes only after the copy has its final name, so one complete archive exists
    // throughout. A failed removal does not undo the success.
    QFile::remove(archive);
    return true;
}

bool AutomatedBackupUtil::isAutomaticBackupName(const QString& fileName) {
    // Anchored at the start and the end: "2024-05-01_18-00-00_(12_items).qvbx" matches, while
    // "2024-05-01_18-00-00_(12_items) (1).qvbx" does not and is therefore never pruned.
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}_\\(\\d+_items\\)\\.qvbx$"));
    return form.match(fileName).hasMatch();
}

void AutomatedBackupUtil::cleanOldBackupIfNecessary() const {
    const int keep = maxNbBackupFile();
    if (keep <= 0)
        return;
    const QString folder = URLBackupDirectory();
    QStringList names;
    // A folder that cannot be listed counts as empty, so nothing is removed.
    for (const QString& entry : FileInformation::listDirectory(folder).value_or(QStringList())) {
        const QFileInfo info(entry);
        // isFile() follows links, so links are excluded separately: they neither count towards the
        // number to keep nor get removed.
        if (info.isFile() && !info.isSymLink() && isAutomaticBackupName(info.fileName()))
            names << info.fileName();
    }
    if (names.size() <= keep)
        return;
    // The date fields have a fixed width and run from year to second, so descending text order is
    // newest first. File times play no part, and copying or restoring a backup does not change its
    // rank.
    std::sort(names.begin(), names.end(), std::greater<QString>());
    // Starts behind the files to keep: with 12 names and 10 to keep, indexes 10 and 11 are
    // removed. A file that cannot be removed is logged and the loop goes on with the next.
    for (qsizetype i = keep; i < names.size(); ++i)
        if (!QFile::remove(QDir(folder).filePath(names[i])))
            QV_WARN(QStringLiteral("RemoveFileError : %1").arg(names[i]));
}
