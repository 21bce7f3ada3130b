#pragma once

#include "shell/sheets/WelcomeSheetController.h"

// Introduces sharing items with other people, once.
class ItemSharingWindowController : public WelcomeSheetController {
    Q_OBJECT
public:
    static inline const QString FlagKey = QStringLiteral("ItemSharingWelcomeScreenAlreadyShown");
    explicit ItemSharingWindowController(QWidget* parent = nullptr);
};
