#pragma once

#include <QString>

// How a long backup, restore or package operation ended.
struct ImportExportResult {
    bool success = false;
    // The file written (a backup, a package) or the folder read into; may be set on failure too.
    QString path;
    // Why it failed, in plain words; empty on success.
    QString error;
    // The caller's cancel block stopped it (no alert is shown for that).
    bool cancelled = false;
};
