#pragma once

#include "store/crypto/SecureBytes.h"

#include <QString>

#include <memory>

// How a long backup, restore or package operation ended.
struct ImportExportResult {
    bool success = false;
    // The file written (a backup, a package) or the folder read into; may be set on failure too.
    QString path;
    // Why it failed, in plain words; empty on success.
    QString error;
    // The caller's cancel block stopped it (no alert is shown for that).
    bool cancelled = false;
    // Something the user was told about a restore that succeeded (an older backup its password did not protect).
    QString notice;
    // The failure was already shown to the user (with `error`): the caller shows no alert of its own.
    bool alerted = false;
    // A restore asked to add no keys: the backup's data keys, decrypted, for the caller to add once the user has
    // chosen what to do with the backup.
    std::shared_ptr<const DataKeyTable> keys;

    [[nodiscard]] static ImportExportResult failed(const QString& reason) {
        ImportExportResult result;
        result.error = reason;
        return result;
    }
};
