#pragma once

#include <QObject>
#include <QString>

class ItemInterationController;

// Repeats the value changes of every item controller, so that a view of many items (a list of thousands) follows
// them all through one connection instead of one per item. Main thread only.
class ItemValueChanges : public QObject {
    Q_OBJECT
public:
    static ItemValueChanges& instance();

signals:
    // `item` announced that its observable property `key` changed (ItemInterationController::valueChanged).
    void valueChanged(ItemInterationController* item, const QString& key);

private:
    ItemValueChanges() = default;
};
