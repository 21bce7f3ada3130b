#pragma once

#include <QString>

// Where a link or a file handed to the application from outside goes: a share link becomes the pending share
// import (its sheet opens at once when the safe is open, otherwise after the next unlock); a backup file opens the
// restore sheet when the safe is open, or waits in the import folder until the next unlock. Anything else is
// refused with a message. Link values never reach the log.
class OpenedItemRouter {
public:
    // A command-line argument or an instance message: a "quivern:" link or a file path.
    static void handleArgument(const QString& argument);
    static void handleURL(const QString& link);
    // Always handled (refusals are shown to the user).
    static void openFile(const QString& path);

    // ".qvbk", ".qvbu", ".qvbx" or ".qvbz", by name only.
    [[nodiscard]] static bool isBackupFile(const QString& path);
    // Keeps the file as the one waiting in the import folder; the earlier one goes only once the copy is there.
    [[nodiscard]] static bool keepForLater(const QString& path);
};
