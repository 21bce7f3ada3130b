/*
 * Runs a restore in two steps, Open and then Import, each started by a short timer and finished in
 * a callback. open() hands the file and password to the import engine, opened() keeps the returned
 * keys and reads what the backup contains, and import() appends to the local store or replaces it.
 * busy_ and step_ together decide whether open() and import() do anything. Callbacks hold a copy
 * of alive_ and test it before touching the object, because they may arrive after its destruction.
 */
#include "backup/RestoreWorkflow.h"

#include "backup/AutomatedBackupUtil.h"
#include "backup/ImportExportUtil.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "store/files/EncFileManagement.h"
#include "store/files/FileInformation.h"
#include "store/files/FileStructure.h"
#include "store/resources/LocaleManager.h"
#include "store/stores/ContextObjectFactory.h"

#include <QFileInfo>
#include <QTimer>

namespace {
// The sheet starts its progress display before the work begins.
constexpr int startDelayMs = 100;

QString translated(const char* text) {
    return LocaleManager::translate(QLatin1String(text));
}
} // namespace

RestoreWorkflow::RestoreWorkflow(QObject* parent) : QObject(parent) {}

// Callbacks own a share of this flag, so they can still read it once the object is gone. The
// timers need no such test: they use this object as their context, and Qt drops them with it.
RestoreWorkflow::~RestoreWorkflow() {
    *alive_ = false;
}

// Automatic mode has to be set before the path, since the mode is looked at only here. Without a
// stored password, password_ stays as it was and the open still starts.
void RestoreWorkflow::setUrl(const QString& path) {
    url_ = path;
    emit changed();
    if (automatic_ && step_ == Step::Open && !url_.isEmpty()) {
        const QString stored = AutomatedBackupUtil::sharedInstance().backupPassword();
        if (!stored.isEmpty())
            password_ = stored;
        open();
    }
}

void RestoreWorkflow::setAutomaticBackup(bool automatic) {
    automatic_ = automatic;
}

void RestoreWorkflow::setPassword(const QString& password) {
    password_ = password;
    emit changed();
}

QString RestoreWorkflow::fileTitle() const {
    return url_.isEmpty() ? QString() : QFileInfo(url_).fileName();
}

QString RestoreWorkflow::fileInfo() const {
    if (url_.isEmpty())
        return QString();
    // An unknown size or date becomes empty text while the separator stays, so with both unknown
    // the result is " - ".
    return FileInformation::localizedSize(url_).value_or(QString()) + QStringLiteral(" - ") +
           FileInformation::localizedModificationDate(url_).value_or(QString());
}

// Stricter than open() itself, which doesn't ask for a password and so lets automatic mode start
// without one.
bool RestoreWorkflow::canOpen() const {
    return !busy_ && step_ == Step::Open && !url_.isEmpty() && !password_.isEmpty();
}

bool RestoreWorkflow::isPasswordFieldEnabled() const {
    return !busy_ && step_ == Step::Open && !url_.isEmpty() && (password_.isEmpty() || automatic_);
}

void RestoreWorkflow::setBusy(bool busy) {
    busy_ = busy;
    emit changed();
}

void RestoreWorkflow::open() {
    if (busy_ || step_ != Step::Open || url_.isEmpty())
        return;
    setBusy(true);
    const std::shared_ptr<bool> alive = alive_;
    // Each run gets its own flag. cancel() leaves the old one set, and reusing it would stop the
    // next run at once.
    stop_ = std::make_shared<std::atomic_bool>(false);
    QTimer::singleShot(startDelayMs, this, [this, alive] {
        // No store receives the keys yet: they wait in the result until the user chooses.
        ImportExportUtil::restoreBackupFromPath(
            url_, ContextObjectFactory::fileContextImportBackup(), password_, nullptr,
            [stop = stop_] { return stop->load(); },
            [this, alive](double value) {
                if (*alive)
                    emit progressChanged(value);
            },
            [this, alive](const ImportExportResult& result) {
                if (*alive)
                    opened(result);
            });
    });
}

// A failure leaves step_ at Open, so the user can correct the key and call open() again. busy_ is
// cleared before failed() goes out, so a handler already sees the workflow idle.
void RestoreWorkflow::opened(const ImportExportResult& result) {
    if (!result.success) {
        setBusy(false);
        // The engine already showed why (one alert is enough), or the user stopped it.
        if (result.alerted || result.cancelled)
            return;
        if (automatic_)
            emit failed(translated("The Encryption Key has changed."),
                        translated("Please, enter the key used to encrypt this backup"));
        else
            emit failed(translated("The Encryption Key is invalid."), translated("Please, try again"));
        return;
    }
    // The keys are kept before the contents are read, and busy_ stays true across both calls, so
    // neither open() nor import() can slip in between.
    keys_ = result.keys;
    const std::shared_ptr<bool> alive = alive_;
    ImportExportUtil::retrieveBackupInfoAtPath(
        url_, ContextObjectFactory::fileContextImportBackup(), [this, alive](bool success, const QVariantMap& info) {
            if (!*alive)
                return;
            setBusy(false);
            if (!success) {
                emit failed(translated("Unexpected Error"), translated("error accessing backup file"));
                return;
            }
            // The three texts are filled in by one arg() call, so a percent sign inside a count
            // text is not taken for a placeholder. Empty info leaves the contents text empty, yet
            // the step still advances.
            contents_ = info.isEmpty() ? QString()
                                       : QStringLiteral("%1\n• %2\n• %3")
                                             .arg(translated("Your backup contains:"),
                                                  info.value(QStringLiteral("categoryLocalCount")).toString(),
                                                  info.value(QStringLiteral("itemLocalCount")).toString());
            // From here open() is refused and import() accepted. Nothing sets the step back to
            // Open, so a second backup needs a new object.
            step_ = Step::Import;
            emit changed();
        });
}

void RestoreWorkflow::import(Mode mode) {
    if (busy_ || step_ != Step::Import)
        return;
    setBusy(true);
    const std::shared_ptr<bool> alive = alive_;
    QTimer::singleShot(startDelayMs, this, [this, alive, mode] {
        const auto backup = ContextObjectFactory::fileContextImportBackup();
        const auto local = ContextObjectFactory::fileContextDefault();
        // Both modes end here: append calls it from the engine's callback, replace calls it
        // directly with the returned value. On failure the keys and the step are kept, so import()
        // can be called again.
        const auto done = [this, alive, mode](bool success) {
            if (!*alive)
                return;
            setBusy(false);
            if (!success) {
                emit failed(translated("Unexpected Error"), mode == Mode::Append
                                                                ? translated("appendMode Restore failed")
                                                                : translated("restoreMode Restore failed"));
                return;
            }
            keys_.reset();
            NotificationCenter::defaultCenter().post(Notifications::REFRESH_DB);
            (void)FileStructure::clearDirIfNecessary(EncFileManagement::dirRestoreBackup());
            emit restored(translated("Your collection of items has been restored"));
        };
        if (mode == Mode::Append) {
            ImportExportUtil::importInAppendModeFromBackupContext(
                backup, local, [done](bool success, const QStringList&, const QString&) { done(success); },
                keys_.get());
            return;
        }
        done(ImportExportUtil::importInReplaceModeFromBackupContext(backup, local, nullptr, keys_.get()));
    });
}

// The flag is handed to the engine only while a backup is being opened. A run that reports itself
// cancelled comes back through opened(), which clears busy_ without an alert. The member starts
// out with a flag of its own, so cancelling before any open is valid.
void RestoreWorkflow::cancel() {
    stop_->store(true);
    keys_.reset();
    (void)EncFileManagement::removeContentOfDirectoryAtPath(EncFileManagement::dirTempImported());
}
