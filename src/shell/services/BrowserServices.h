#pragma once

#include "store/services/ReplaceableService.h"

#include <QString>

#include <memory>

class QWidget;

// What the shell asks of the item browser, which links the shell and not the reverse: the composition root
// installs the browser's answers. Until then the panes are plain placeholders.
class BrowserServices : public ReplaceableService<BrowserServices> {
public:
    virtual ~BrowserServices() = default;

    // instance() and setInstance() come from ReplaceableService (nullptr restores the placeholders).

    // The category outline for the left pane and the item list for the right one.
    [[nodiscard]] virtual QWidget* makeCategoryOutline(QWidget* parent);
    [[nodiscard]] virtual QWidget* makeItemList(QWidget* parent);
    // The outline and the list reload what the open safe holds.
    virtual void reloadData() {}
    // Menu commands the browser answers: the search field, the preview panel.
    virtual void focusSearchField() {}
    virtual void togglePreviewPanel() {}
    // Opens the new-item sheet over the main window; false when it is not shown (safe closed, no category that
    // takes items, another modal element up).
    virtual bool newItemSheet(QWidget* mainWindow) {
        (void)mainWindow;
        return false;
    }
};
