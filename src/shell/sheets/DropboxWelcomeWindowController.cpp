/*
 * Supplies only the glyph, texts and setting key for the Dropbox introduction; layout, the
 * Continue button and remembering that it was seen all come from the base class.
 */
#include "shell/sheets/DropboxWelcomeWindowController.h"

// FlagKey is what the base reads and writes in the user defaults, so changing its value would make
// the sheet count as unseen again.
DropboxWelcomeWindowController::DropboxWelcomeWindowController(QWidget* parent)
    : WelcomeSheetController(
          QStringLiteral("DropboxWelcomeWindowController"), FlagKey, QStringLiteral("☁"),
          QStringLiteral("Your safe, on all your devices"),
          QStringLiteral("quiVern can keep a copy of your categories in your Dropbox folder, so your other computers "
                         "and devices see the same items. Everything stays encrypted with your passcode before it "
                         "leaves this computer.\n\nYou can link a Dropbox account at any time from the "
                         "Synchronization preferences."),
          parent) {}
