/*
 * Declares one named factory for each failure of the key and encryption layer. Each returns a
 * finished Error by value, which a caller such as KeysFile stores in its out-parameter; nothing is
 * thrown or logged on the way. The number beside a declaration repeats the code set in the source
 * file, so both must change together.
 */
#pragma once

#include "store/errors/Error.h"

#include <QDateTime>
#include <QString>

// The errors of the key and encryption layer: domain "BVErrorDomain", each with one detail "errorMessage".
class EncryptionError {
public:
    static inline const QString Domain = QStringLiteral("BVErrorDomain");
    static inline const QString MessageKey = QStringLiteral("errorMessage");

    [[nodiscard]] static Error errorNoEncryptionKeyAvailableNeedRestart(); // 1
    [[nodiscard]] static Error errorUserNeedToAuthenticate();              // 2
    [[nodiscard]] static Error errorNoEncryptionKeyAvailableForDevice(const QString& deviceId,
                                                                      const QDateTime& created); // 3
    [[nodiscard]] static Error errorNotAuthenticatedNeedRestart();                               // 4
    [[nodiscard]] static Error errorDocumentFileIsMissing();                                     // 5
    // KeysFile::checkSaveArguments() returns this one ahead of code 7 when both the master key and
    // the data keys are missing.
    [[nodiscard]] static Error errorDataKeyUserNotAuthenticated();                               // 6
    [[nodiscard]] static Error errorDataKeyCannotSaveEmptyDataKey();                             // 7
    [[nodiscard]] static Error errorSavingDataKey(const QString& path);                          // 8
    // KeysFile::write() gives this instead of code 8 when there was no earlier file or its copy
    // could not be renamed back.
    [[nodiscard]] static Error errorSavingDataKeyFatal();                                        // 9
    [[nodiscard]] static Error errorKeyConflictingForDevice(const QString& deviceId);            // 10
    // Code 11 is shared with errorKeyNotReadableForDevice(), so a comparison of codes cannot tell
    // the two apart.
    [[nodiscard]] static Error errorDataKeyEncryptionChangeWithNoMasterKey();                    // 11
    [[nodiscard]] static Error errorKeyNotReadableForDevice(const QString& deviceId);            // 11
    [[nodiscard]] static Error errorAddKeyDataKeyEmpty();                                        // 12
    [[nodiscard]] static Error errorAddKeyDeviceIDEmpty();                                       // 13
    [[nodiscard]] static Error errorDataKeyMissingInDefaultContext();                            // 14
    [[nodiscard]] static Error errorInsertingKeyInAnEmptyDataKeyStorage();                       // 20

private:
    // Private, so that domain and detail key are the same for every error made here.
    [[nodiscard]] static Error make(int code, const QString& message);
};
