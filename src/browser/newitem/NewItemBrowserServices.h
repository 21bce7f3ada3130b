#pragma once

#include "shell/services/BrowserServices.h"

// The browser's answer to the shell's new-item command: the new-item sheet.
class NewItemBrowserServices : public BrowserServices {
public:
    bool newItemSheet(QWidget* mainWindow) override;
};
