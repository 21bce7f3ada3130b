#pragma once

#include "platform/NotificationCenter.h"

#include <QWidget>

#include <memory>

class CategoryInteractionController;
class CategoryOutlineModel;
class QTreeView;

// The left column of the main window: the sections of the safe with their categories and smart views. Selecting
// a category makes it the application's current one and announces it; every refresh shows all sections open and
// selects the current category again.
class RootContentController : public QWidget {
    Q_OBJECT
public:
    using CategoryPtr = std::shared_ptr<CategoryInteractionController>;

    explicit RootContentController(QWidget* parent = nullptr);
    ~RootContentController() override;

    [[nodiscard]] CategoryOutlineModel* model() const { return model_; }
    [[nodiscard]] QTreeView* outlineView() const { return outlineView_; }

    void refreshData();
    void selectTheCurrentCategory();
    [[nodiscard]] CategoryPtr currentSelectedCategory() const;

signals:
    // The selected category changed; nothing when no category row is selected.
    void categoryDidChange(const std::shared_ptr<CategoryInteractionController>& category);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void selectionChanged();
    void announceSelection();

    CategoryOutlineModel* model_ = nullptr;
    QTreeView* outlineView_ = nullptr;
    bool refreshing_ = false;
    NotificationObserver refreshObserver_;
};
