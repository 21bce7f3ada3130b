/*
 * Hands the new-item command to the sheet's controller and returns its answer.
 */
#include "browser/newitem/NewItemBrowserServices.h"

#include "browser/newitem/NewItemCreationWindowController.h"

bool NewItemBrowserServices::newItemSheet(QWidget* mainWindow) {
    return NewItemCreationWindowController::present(mainWindow);
}
