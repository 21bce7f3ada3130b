#pragma once

#include "model/items/ItemInterationController.h"

#include <QList>
#include <QWidget>

class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The template chooser of the new-item sheet: template groups and sets on the left, their templates as cards on
// the right, and a search over all templates that takes the whole width while it has text.
class NewItemCreationViewController : public QWidget {
    Q_OBJECT
public:
    explicit NewItemCreationViewController(QWidget* parent = nullptr);

    // Fills the outline with the groups and their sets and selects the first set.
    void refreshData();
    void setSearch(const QString& text);
    [[nodiscard]] const QString& search() const { return search_; }

    [[nodiscard]] QTreeWidget* outlineView() const { return outlineView_; }
    [[nodiscard]] QListWidget* detailCollectionView() const { return detailCollectionView_; }
    [[nodiscard]] const QList<ItemICPtr>& templates() const { return templates_; }
    // Selects the template at `row` of the grid (as a click would).
    void selectTemplateAt(int row);
    // As a double click on the template at `row`.
    void activateTemplateAt(int row);

signals:
    void didSelectTemplate(ItemICPtr templateIC);
    void couldSelectTemplate(ItemICPtr templateIC);
    void cancelSelection();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void outlineSelectionChanged();
    void gridSelectionChanged();
    void showTemplates(const QList<ItemICPtr>& templates);
    void layoutViews();

    QTreeWidget* outlineView_ = nullptr;
    QListWidget* detailCollectionView_ = nullptr;
    QList<ItemICPtr> templates_;
    QString search_;
};
