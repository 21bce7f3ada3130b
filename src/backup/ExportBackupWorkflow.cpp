/*
 * Drives one backup from the choice of a section to the saved file. write() starts the export on a
 * short timer and its completion fills archive_; moveArchiveTo() then takes that file to its final
 * place and clears archive_. Two shared flags link the object to callbacks that may outlive it:
 * cancelled_ asks the export to stop, alive_ tells late callbacks that the object is gone. write()
 * tests only busy_ and the password pair, so the caller has to go through check() first.
 */
#include "backup/ExportBackupWorkflow.h"

#include "backup/ImportExportUtil.h"
#include "model/outline/SectionCategoryDataSource.h"
#include "model/outline/SectionCategoryInteractionController.h"
#include "store/errors/Error.h"
#include "store/errors/ErrorManagement.h"
#include "store/files/FileOperations.h"
#include "store/passcodes/PasswordCheckerManager.h"
#include "store/resources/LocaleManager.h"
#include "store/stores/ContextManagement.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cerrno>

namespace {
// The progress display is up before the work starts.
constexpr int startDelayMs = 100;
const QString backupSuffix = QStringLiteral(".qvbx");
} // namespace

ExportBackupWorkflow::ExportBackupWorkflow(QObject* parent) : QObject(parent) {
    sections_ = SectionCategoryDataSource::visibleSectionsWithNoSearchView();
    QList<qint64> totals;
    // A null section still adds a total of 0, so that positions in totals and in sections_ stay
    // the same.
    for (const SectionPtr& section : sections_)
        totals.append(section ? section->totalNumberOfCard() : 0);
    sectionIndex_ = preselectedSectionIndex(totals);
}

// The export can outlive this object. Clearing alive_ makes its callbacks return before they touch
// a member, and raising cancelled_ asks it to stop.
ExportBackupWorkflow::~ExportBackupWorkflow() {
    *alive_ = false;
    cancelled_->store(true);
}

QStringList ExportBackupWorkflow::sectionTitles() const {
    QStringList titles;
    for (const SectionPtr& section : sections_)
        titles.append(section ? section->title() : QString());
    return titles;
}

void ExportBackupWorkflow::setSectionIndex(int index) {
    if (index < 0 || index >= sections_.size() || index == sectionIndex_)
        return;
    sectionIndex_ = index;
    emit changed();
}

// For totals 3, 8, 8, 5 the best position moves from 0 to 1 and stays there. An empty list gives 0
// too, which is then no valid position in sections_.
int ExportBackupWorkflow::preselectedSectionIndex(const QList<qint64>& totals) {
    int best = 0;
    for (int i = 1; i < totals.size(); ++i) {
        if (totals.at(i) > totals.at(best))
            best = i;
    }
    return best;
}

void ExportBackupWorkflow::setPassword(const QString& password) {
    password_ = password;
    emit changed();
}

void ExportBackupWorkflow::setConfirmation(const QString& confirmation) {
    confirmation_ = confirmation;
    emit changed();
}

bool ExportBackupWorkflow::isBackupEnabled() const {
    return !busy_ && !password_.isEmpty();
}

int ExportBackupWorkflow::securityLevel() const {
    return PasswordCheckerManager::securityLevelForPassword(password_);
}

bool ExportBackupWorkflow::hasDataToSave() const {
    // value() answers a null section when the index lies outside the list, so an empty outline
    // counts as having no data.
    const SectionPtr section = sections_.value(sectionIndex_);
    return section && section->categoryICCount() > 0;
}

bool ExportBackupWorkflow::canExport() const {
    return !password_.isEmpty() && password_ == confirmation_;
}

// Relies on the declaration order of Check: a check runs when `from` is at or before it. After
// Continue on AllStoresEmpty the caller passes UnpairedItems; passing AllStoresEmpty again would
// repeat the same warning.
ExportBackupWorkflow::Check ExportBackupWorkflow::check(Check from) const {
    if (from <= Check::NoDataInSection && !hasDataToSave())
        return Check::NoDataInSection;
    ContextManagement& stores = ContextManagement::sharedInstance();
    if (from <= Check::AllStoresEmpty && stores.itemCountInUserAvailableContextWithPredicate() == 0)
        return Check::AllStoresEmpty;
    if (from <= Check::UnpairedItems) {
        const SectionPtr section = sections_.value(sectionIndex_);
        // A section without a store of its own has no pairing to test and passes.
        if (section && section->fileContext() && !stores.areAllItemsPairedInContext(section->fileContext()))
            return Check::UnpairedItems;
    }
    return Check::Ready;
}

bool ExportBackupWorkflow::write() {
    if (busy_ || !canExport())
        return false;
    // Raised before the timer starts, so a second press during the delay is refused.
    busy_ = true;
    archive_.clear();
    leftOut_.clear();
    // A cancel left over from an earlier run, or given while nothing ran, must not stop this one.
    cancelled_->store(false);
    emit changed();
    // The lambdas hold their own copies of the flags, because reading the members through `this`
    // would be invalid once the object is destroyed.
    const std::shared_ptr<bool> alive = alive_;
    const std::shared_ptr<std::atomic_bool> cancelled = cancelled_;
    QTimer::singleShot(startDelayMs, this, [this, alive, cancelled] {
        const auto done = [this, alive](const ImportExportResult& result) {
            if (!*alive)
                return;
            // The state is settled before the signals, so listeners find the workflow idle and the
            // archive set. After a failure archive_ and leftOut_ stay empty, as write() left them.
            busy_ = false;
            if (result.success) {
                archive_ = result.path;
                leftOut_ = result.notice;
            }
            emit changed();
            emit finished(result);
        };
        // A cancel during the delay ends here, before the export is started, and still emits
        // finished().
        if (cancelled->load()) {
            ImportExportResult result;
            result.cancelled = true;
            done(result);
            return;
        }
        ImportExportUtil::createCrossPlateformBackupWithUserPassword(
            password_, [cancelled] { return cancelled->load(); },
            [this, alive](double value) {
                if (*alive)
                    emit progressChanged(value);
            },
            done);
    });
    return true;
}

void ExportBackupWorkflow::cancel() {
    // Only raises the flag; busy_ stays set until the export notices it and calls back.
    cancelled_->store(true);
}

QString ExportBackupWorkflow::fileNameWithBackupSuffix(const QString& name) {
    // The comparison is case-sensitive: "trip.qvbx" is kept, while "trip.QVBX" becomes
    // "trip.QVBX.qvbx".
    return name.endsWith(backupSuffix) ? name : name + backupSuffix;
}

QString ExportBackupWorkflow::targetOfChosenFile(const QString& chosen) {
    const QFileInfo info(chosen);
    return QDir(info.absolutePath()).filePath(fileNameWithBackupSuffix(info.fileName()));
}

QString ExportBackupWorkflow::refusalOfChosenFile(const QString& chosen) {
    // Tests the name with its suffix, so choosing "trip" is refused when "trip.qvbx" exists.
    const QString target = targetOfChosenFile(chosen);
    if (!FileOperations::exists(target))
        return QString();
    return LocaleManager::translate(QStringLiteral("\"%1\" already exists. A backup never replaces a file: please "
                                                   "choose another name or folder."))
        .arg(QFileInfo(target).fileName());
}

bool ExportBackupWorkflow::moveArchiveTo(const QString& target, QString* error) {
    const auto fail = [&](const QString& reason) {
        // The report keeps the technical detail; the user gets a sentence.
        (void)ErrorManagement::silentCriticalErrorWithNoDevOption(Error::fileError(EIO, reason, target),
                                                                  QStringLiteral("moveToURL"));
        // Asked at the moment of failure, so the advice matches what is on the disk: save
        // elsewhere, or make the backup again.
        const QString next = hasArchive() ? QStringLiteral("It is kept: choose another place to save it.")
                                          : QStringLiteral("Please make the backup again.");
        if (error)
            *error = LocaleManager::translate(QStringLiteral("The backup could not be saved as \"%1\": %2"))
                         .arg(QDir::toNativeSeparators(target), reason) +
                     QLatin1Char('\n') + LocaleManager::translate(next);
        return false;
    };
    if (!hasArchive())
        return fail(LocaleManager::translate(QStringLiteral("the backup file is no longer there")));
    // The panel's own test may be out of date by now, as a file can appear after it.
    if (FileOperations::exists(target))
        return fail(LocaleManager::translate(QStringLiteral("a file of that name already exists")));
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return fail(LocaleManager::translate(QStringLiteral("its folder cannot be created")));
    QString reason;
    if (!FileOperations::moveWithoutReplacing(archive_, target, &reason))
        return fail(reason);
    // The file has left the temporary folder; with the path cleared, hasArchive() is false and a
    // second move is refused.
    archive_.clear();
    return true;
}

bool ExportBackupWorkflow::hasArchive() const {
    return !archive_.isEmpty() && QFileInfo::exists(archive_);
}
