/*
 * Keeps a group's selection as nothing but the ticks of its entries: counts and states are worked
 * out anew on each call. A changed tick travels from the entry to its group and on to the model.
 */
#include "backup/keychain/KeyChainType.h"

#include "backup/keychain/KeyChainModel.h"

bool KeyChainType::isType(const QString&) {
    return false;
}

void KeyChainType::addKeyChainObject(const KeyChainObjectPtr& object) {
    if (!object)
        return;
    objects_.append(object);
    // The entry keeps a plain pointer to the group, so the group must be alive whenever the
    // entry's tick changes.
    object->setType(this);
}

QList<KeyChainObjectPtr> KeyChainType::selectedKeyChainObjects() const {
    QList<KeyChainObjectPtr> selected;
    for (const KeyChainObjectPtr& object : objects_)
        if (object->selected())
            selected.append(object);
    return selected;
}

int KeyChainType::nbSelected() const {
    return static_cast<int>(selectedKeyChainObjects().size());
}

QString KeyChainType::itemCountDescription() const {
    return QStringLiteral("(%1/%2)").arg(nbSelected()).arg(objects_.size());
}

void KeyChainType::setSelected(bool selected) {
    // Each entry that changes notifies separately: ticking a group of five with two already ticked
    // sends three rounds of signals.
    for (const KeyChainObjectPtr& object : objects_)
        object->setSelected(selected);
}

int KeyChainType::selectionState() const {
    const int count = nbSelected();
    // Compared with the total first, so that an empty group, 0 of 0, gives 1 and not 0.
    if (count == objects_.size())
        return 1;
    return count == 0 ? 0 : -1;
}

void KeyChainType::setSelectionState(int state) {
    if (state == 0)
        setSelected(false);
    else if (state == 1 || state == -1)
        setSelected(true);
}

void KeyChainType::entrySelectionChanged() {
    for (const char* key : {"selected", "selectionState", "itemCountDescription"})
        emit valueChanged(QString::fromLatin1(key));
    if (model_)
        model_->entrySelectionChanged();
}
