/*
 * Builds the numbered errors of the key layer: each factory fixes a code and a message, and make()
 * wraps them in an Error of one common domain. The message lies under a detail key that
 * Error::localizedDescription() falls back on, so these texts can reach the user as they are
 * written here. Apart from the first line of code 3 they are not passed through translation.
 */
#include "store/errors/EncryptionError.h"

#include <QCoreApplication>

// MessageKey must stay equal to the literal "errorMessage" that Error::localizedDescription()
// looks up; with another key the generic sentence would replace the message.
Error EncryptionError::make(int code, const QString& message) {
    return Error(Domain, code, {{MessageKey, message}});
}

Error EncryptionError::errorNoEncryptionKeyAvailableNeedRestart() {
    return make(1, QStringLiteral("No encryption key is available for this device! Please restart the application"));
}

Error EncryptionError::errorUserNeedToAuthenticate() {
    return make(2, QStringLiteral("User need to authenticate"));
}

Error EncryptionError::errorNoEncryptionKeyAvailableForDevice(const QString& deviceId, const QDateTime& created) {
    const QString first = QCoreApplication::translate("Localizable", "No encryption key is available for this item");
    // The arg() call with three texts fills all places in one pass, so a percent sign followed by
    // a digit in a device identifier is not taken for a placeholder. An invalid date formats to an
    // empty text and leaves nothing after "created:".
    return make(3, QStringLiteral("%1\n(device ID:%2, created:%3)")
                       .arg(first, deviceId, created.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss t"))));
}

Error EncryptionError::errorNotAuthenticatedNeedRestart() {
    return make(4, QStringLiteral("Your are not authenticated, please restart your application"));
}

Error EncryptionError::errorDocumentFileIsMissing() {
    return make(5, QStringLiteral("Document File is missing"));
}

Error EncryptionError::errorDataKeyUserNotAuthenticated() {
    return make(6, QStringLiteral("Error : DataKey cannot be saved. User is not authentificated"));
}

Error EncryptionError::errorDataKeyCannotSaveEmptyDataKey() {
    return make(7, QStringLiteral("Error: Cannot save empty dataKeys "));
}

// The path goes into the message text only, not under Error::PathKey, so a caller cannot read it
// back as a separate detail.
Error EncryptionError::errorSavingDataKey(const QString& path) {
    return make(8, QStringLiteral("Error savingDataKey at path:%1 : old key will be restored").arg(path));
}

Error EncryptionError::errorSavingDataKeyFatal() {
    return make(9, QStringLiteral("The system couldn't restore the DataKeys, all your current data will be LOST"));
}

Error EncryptionError::errorKeyConflictingForDevice(const QString& deviceId) {
    return make(10, QStringLiteral("New Key for device%1 is in conflict with an existing local key. \n Please "
                                   "contact the support.")
                        .arg(deviceId));
}

Error EncryptionError::errorDataKeyEncryptionChangeWithNoMasterKey() {
    return make(11, QStringLiteral(" ChangeDataKeyEncryptionFromOldMasterKey  oldMasterKey is empty. \n Please "
                                   "contact the support."));
}

// Names the device in its text, which is what sets it apart from the other error with the same
// code.
Error EncryptionError::errorKeyNotReadableForDevice(const QString& deviceId) {
    return make(11, QStringLiteral("key linked to device:%1 is not readable").arg(deviceId));
}

Error EncryptionError::errorAddKeyDataKeyEmpty() {
    return make(12, QStringLiteral("datakey is empty"));
}

Error EncryptionError::errorAddKeyDeviceIDEmpty() {
    return make(13, QStringLiteral("deviceId is empty"));
}

Error EncryptionError::errorDataKeyMissingInDefaultContext() {
    return make(14, QStringLiteral(" No data key found for this item in the default context. \n Please contact the "
                                   "support."));
}

// The codes jump from 14 to 20; 15 to 19 are not given out here.
Error EncryptionError::errorInsertingKeyInAnEmptyDataKeyStorage() {
    return make(20, QStringLiteral("Error Inserting key in an empty DataKey Storage. \n Please contact the support."));
}
