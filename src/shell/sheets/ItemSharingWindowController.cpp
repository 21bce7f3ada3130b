/*
 * Supplies only the glyph, texts and setting key for the item sharing introduction; the base class
 * does everything else, including storing the key once Continue is pressed.
 */
#include "shell/sheets/ItemSharingWindowController.h"

ItemSharingWindowController::ItemSharingWindowController(QWidget* parent)
    : WelcomeSheetController(
          QStringLiteral("ItemSharingWindowController"), FlagKey, QStringLiteral("⇄"),
          QStringLiteral("Share items safely"),
          QStringLiteral("Select items and choose Share to send them to someone you trust. They travel encrypted, "
                         "and the person you share with needs the access key you give them to open them."),
          parent) {}
