#pragma once

#include "platform/NotificationCenter.h"
#include "shell/toolkit/AdvancedOutlineView.h"

#include <QWidget>

#include <memory>

class CategoryInteractionController;
class CategoryOutlineModel;

// The left column of the main window: the sections of the safe with their categories and smart views. Selecting
// a category makes it the application's current one and announces it; every refresh shows all sections open and
// selects the current category again.
class RootContentController : public QWidget, public AdvancedOutlineViewDelegate {
    Q_OBJECT
public:
    using CategoryPtr = std::shared_ptr<CategoryInteractionController>;

    explicit RootContentController(QWidget* parent = nullptr);
    ~RootContentController() override;

    [[nodiscard]] CategoryOutlineModel* model() const { return model_; }
    [[nodiscard]] AdvancedOutlineView* outlineView() const { return outlineView_; }

    void refreshData();
    void selectTheCurrentCategory();
    [[nodiscard]] CategoryPtr currentSelectedCategory() const;

    // The right arrow is taken and does nothing: it never expands or collapses a section.
    bool advancedOutlineViewDidUserDeleteRightKeyPressed(QKeyEvent*) override { return true; }

signals:
    // The selected category changed; nothing when no category row is selected.
    void categoryDidChange(const std::shared_ptr<CategoryInteractionController>& category);

private:
    void selectionChanged();
    void announceSelection();

    CategoryOutlineModel* model_ = nullptr;
    AdvancedOutlineView* outlineView_ = nullptr;
    bool refreshing_ = false;
    NotificationObserver refreshObserver_;
};
