#include "backup/keychain/KeyChainObject.h"

#include "backup/keychain/KeyChainType.h"
#include "model/templates/PreviewFactory.h"

namespace {
const QString kWebAccountTemplate = QStringLiteral("A2C4C5CB-CCA2-48F9-8031-14CC112C350F");
} // namespace

KeyChainObject::KeyChainObject(SecretSource::Entry entry) : entry_(std::move(entry)) {}

KeyChainObject::~KeyChainObject() {
    wipePassword();
}

QString KeyChainObject::description() const {
    return QStringLiteral("label:%1 \naccount:%2\nprotocol:%3\nservice:%4\ninternetPath:%5\nserver:%6")
        .arg(entry_.label, entry_.account, entry_.protocol, entry_.securityDomain, entry_.path, entry_.server);
}

bool KeyChainObject::isType(const QString&) {
    return false;
}

QString KeyChainObject::cellTitle() const {
    return QStringLiteral("Unknown");
}

QString KeyChainObject::cellSubTitle() const {
    return QStringLiteral("Unknown");
}

QString KeyChainObject::cellIsSelectedStr() const {
    return selected_ ? QString(QChar(0x2611)) : QString(QChar(0x2610));
}

void KeyChainObject::setSelected(bool selected) {
    if (selected_ == selected)
        return;
    selected_ = selected;
    emit valueChanged(QStringLiteral("cellIsSelectedStr"));
    emit valueChanged(QStringLiteral("selected"));
    if (type_)
        type_->entrySelectionChanged();
}

QString KeyChainObject::templateID() const {
    return kWebAccountTemplate;
}

ItemICPtr KeyChainObject::templateIC() const {
    const QList<ItemICPtr> found = PreviewFactory::previewWithIDs({templateID()});
    return found.isEmpty() ? nullptr : found.first();
}

std::optional<QString> KeyChainObject::filedValueMappedForFieldName(const QString&) const {
    return QStringLiteral("Unknown");
}

std::optional<QString> KeyChainObject::retrievePasswordFromKeychain(SecretSource& source) {
    if (!password_)
        password_ = source.secretFor(entry_);
    return password_;
}

void KeyChainObject::wipePassword() {
    if (!password_)
        return;
    password_->fill(QChar(0));
    password_.reset();
}

bool KeyChainObject::makeItem(const QImage& icon, const QString& iconAddress) {
    const ItemICPtr kind = templateIC();
    if (!importCatIC_ || !kind)
        return false;
    ItemICPtr item = ItemInterationController::createNewItemInterationControllerIntoCatIC(importCatIC_, kind);
    if (!item)
        return false;
    item->setTitle(mappingTitle());
    for (const QString& name : fieldNameToBeMapped())
        item->setValueForFieldName(filedValueMappedForFieldName(name).value_or(QString()), name);
    if (!icon.isNull())
        item->setIcon(icon, iconAddress);
    if (!item->commitChangesWithChangeNotification(false))
        return false;
    itemIC_ = item;
    return true;
}
