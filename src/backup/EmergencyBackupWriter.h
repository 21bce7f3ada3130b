#pragma once

// Installs the backup layer's writer for the store's own backups (the emergency backup of a damaged cloud store).
namespace EmergencyBackupWriter {
void install();
}
