#pragma once

#include "backup/keychain/KeyChainObject.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class KeyChainModel;

// One group of the keychain import list: the entries of one kind, with the group's tri-state selection and its
// "(selected/total)" count. Holds its entries; points back to its model without owning it. Main thread only.
class KeyChainType : public QObject {
    Q_OBJECT
public:
    KeyChainType() = default;

    // The base group accepts no protocol.
    [[nodiscard]] static bool isType(const QString& protocol);
    [[nodiscard]] virtual QString uniqueID() const { return QStringLiteral("to be subclassed"); }
    [[nodiscard]] virtual QString typeDescription() const { return QStringLiteral("to be subclassed"); }
    [[nodiscard]] virtual QString typeImageIcon() const { return {}; }
    // Groups of the same kind are equal.
    [[nodiscard]] bool isEqual(const KeyChainType* other) const { return other && other->uniqueID() == uniqueID(); }

    void addKeyChainObject(const KeyChainObjectPtr& object);
    [[nodiscard]] const QList<KeyChainObjectPtr>& keyChainObjects() const { return objects_; }
    [[nodiscard]] QList<KeyChainObjectPtr> selectedKeyChainObjects() const;
    [[nodiscard]] int nbSelected() const;
    // "(selected/total)".
    [[nodiscard]] QString itemCountDescription() const;

    // True while at least one entry is ticked; setting it ticks or clears every entry.
    [[nodiscard]] bool selected() const { return nbSelected() > 0; }
    void setSelected(bool selected);
    // 1 every entry ticked (also for an empty group), 0 none, -1 some.
    [[nodiscard]] int selectionState() const;
    // 0 clears every entry, 1 and -1 tick every entry; anything else does nothing.
    void setSelectionState(int state);

    [[nodiscard]] KeyChainModel* keyChainModel() const { return model_; }
    void setKeyChainModel(KeyChainModel* model) { model_ = model; }

    // Called by an entry of the group after its tick changed.
    void entrySelectionChanged();

signals:
    // An observable property ("selected", "selectionState", "itemCountDescription") changed.
    void valueChanged(const QString& key);

private:
    QList<KeyChainObjectPtr> objects_;
    KeyChainModel* model_ = nullptr;
};

using KeyChainTypePtr = std::shared_ptr<KeyChainType>;
