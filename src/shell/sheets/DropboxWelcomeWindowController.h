#pragma once

#include "shell/sheets/WelcomeSheetController.h"

// Introduces keeping a safe in a Dropbox folder, once.
class DropboxWelcomeWindowController : public WelcomeSheetController {
    Q_OBJECT
public:
    static inline const QString FlagKey = QStringLiteral("DropboxWelcomeScreenAlreadyShown");
    explicit DropboxWelcomeWindowController(QWidget* parent = nullptr);
};
