#pragma once

#include "shell/services/BrowserServices.h"

#include <QPointer>

class MainContentViewController;
class RootContentController;

// The item browser's answers to the shell: the category outline in the left pane and the item list in the right
// one, wired so that choosing a category shows its items.
class BrowserServicesProvider : public BrowserServices {
public:
    static void install();

    [[nodiscard]] QWidget* makeCategoryOutline(QWidget* parent) override;
    [[nodiscard]] QWidget* makeItemList(QWidget* parent) override;
    void reloadData() override;
    // The preview of the list's selection.
    void togglePreviewPanel() override;
    // The main window's search field takes the keyboard, its text selected.
    void focusSearchField() override;
    // The template sheet over the main window.
    bool newItemSheet(QWidget* mainWindow) override;

    [[nodiscard]] RootContentController* outline() const;
    [[nodiscard]] MainContentViewController* itemList() const;

private:
    void connectPanes();
    void attachDetailPanel();

    QPointer<RootContentController> outline_;
    QPointer<MainContentViewController> itemList_;
};
