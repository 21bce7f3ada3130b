#pragma once

#include "model/ModelFixture.h"

#include "backup/ImportExportUtil.h"
#include "common/FileHelpers.h"
#include "common/TestSupport.h"
#include "store/files/EncFileManagement.h"
#include "store/services/ShellServices.h"

#include <QFile>
#include <QMutex>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace backuptest {

// Keeps the alerts the backup engine shows: failures, and apart from them the warnings.
class AlertRecorder : public ShellServices {
public:
    void displayCriticalWithTitle(const QString&, const QString& message) override {
        QMutexLocker lock(&mutex_);
        messages_ << message;
    }
    void displayWarningWithTitle(const QString&, const QString& message) override {
        QMutexLocker lock(&mutex_);
        warnings_ << message;
    }
    [[nodiscard]] QStringList messages() const {
        QMutexLocker lock(&mutex_);
        return messages_;
    }
    [[nodiscard]] QStringList warnings() const {
        QMutexLocker lock(&mutex_);
        return warnings_;
    }

private:
    mutable QMutex mutex_;
    QStringList messages_;
    QStringList warnings_;
};

// The progress values and the result of one long operation, as the main thread receives them.
struct Outcome {
    std::vector<double> progress;
    std::optional<ImportExportResult> result;

    ImportExportUtil::ProgressBlock progressBlock() {
        return [this](double value) { progress.push_back(value); };
    }
    ImportExportUtil::Completion completion() {
        return [this](const ImportExportResult& r) { result = r; };
    }
    // Waits for the result; false when none came.
    bool wait() {
        return testsupport::waitUntil([this] { return result.has_value(); }, std::chrono::seconds(30));
    }
};

inline QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace backuptest

// An open safe (see ModelFixture) whose alerts are recorded.
class BackupFixture : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        ShellServices::setInstance(alerts_);
    }

    [[nodiscard]] static QString fixture(const QString& name) {
        return QStringLiteral(QUIVERN_SOURCE_DIR "/tests/fixtures/backup/") + name;
    }

    // A category as the application makes it: its record, and its description file in the store's tree.
    CatICPtr makeCategory(const QString& name, double order = 1.0) {
        CatICPtr category = ModelFixture::makeCategory(name, order);
        EXPECT_TRUE(category && category->writeCategoryFile());
        return category;
    }

    // Backs up every user store with the password and waits for the result.
    ImportExportResult backUp(
        const QString& password, backuptest::Outcome& run,
        const ImportExportUtil::CancelBlock& cancel = [] { return false; }) {
        ImportExportUtil::createCrossPlateformBackupWithUserPassword(password, cancel, run.progressBlock(),
                                                                     run.completion());
        EXPECT_TRUE(run.wait());
        return run.result.value_or(ImportExportResult{});
    }

    // Restores a backup into the import store, merging its keys into the local store's keys unless told not to.
    ImportExportResult restore(const QString& path, const QString& password, backuptest::Outcome& run,
                               bool fromWindows = false, bool mergeKeys = true) {
        ImportExportUtil::restoreCrossPlateformBackupFromPath(
            path, fromWindows, ContextObjectFactory::fileContextImportBackup(), password, mergeKeys ? local_ : nullptr,
            nullptr, run.progressBlock(), run.completion());
        EXPECT_TRUE(run.wait());
        return run.result.value_or(ImportExportResult{});
    }

    // The records of the import store after a restore (the store is opened for the look).
    QList<ManagedObjectPtr> importedRecords(const QString& entity) {
        const auto store = ContextObjectFactory::fileContextImportBackup();
        const auto moc = ContextManagement::sharedInstance().managedObjectContextForType(store, true);
        if (!moc)
            return {};
        return moc->executeFetchRequest(FetchRequest{entity, Predicate(), {}, 0, 0})
            .value_or(QList<ManagedObjectPtr>());
    }

    // A web account with a password, committed: its files are written into the store's tree.
    ItemICPtr makeCommittedItem(const CatICPtr& category, const QString& password) {
        ItemICPtr item =
            ItemInterationController::createNewItemInterationControllerIntoCatIC(category, templateIC(kWebAccount));
        EXPECT_TRUE(item);
        if (!item)
            return nullptr;
        EXPECT_TRUE(item->setValueForFieldName(password, QStringLiteral("Password")));
        EXPECT_TRUE(item->commitChangesWithChangeNotification(false));
        return item;
    }

    std::shared_ptr<backuptest::AlertRecorder> alerts_ = std::make_shared<backuptest::AlertRecorder>();
};
