/*
 * Connects the store's backup service to ImportExportUtil: once install() has run, the registered
 * writer carries out a requested backup and passes its outcome on.
 */
#include "backup/EmergencyBackupWriter.h"

#include "backup/ImportExportUtil.h"
#include "store/services/BackupWriterService.h"

#include <memory>

namespace {

class Writer : public BackupWriterService {
public:
    void createCrossPlatformBackup(const QString& password, const Completion& completion) override {
        // The cancel block never answers true and no progress block is given, so this backup runs
        // to its end unobserved.
        ImportExportUtil::createCrossPlateformBackupWithUserPassword(
            password, [] { return false; }, {},
            [completion](const ImportExportResult& result) {
                if (completion)
                    completion(result.success, result.path);
            });
    }
};

} // namespace

namespace EmergencyBackupWriter {

void install() {
    BackupWriterService::setInstance(std::make_shared<Writer>());
}

} // namespace EmergencyBackupWriter
