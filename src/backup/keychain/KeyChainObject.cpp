/*
 * Carries one stored password from the secret source into a committed item.
 * retrievePasswordFromKeychain() fetches the secret and sorts out what can't be kept as text,
 * makeItem() writes the result through the virtual title, template and field methods, and
 * wipePassword() ends the kept copy. The category and the password must therefore be in place
 * before an item is made, and the wipe comes after. The base's own titles and field values are
 * placeholders for subclasses to replace.
 */
#include "backup/keychain/KeyChainObject.h"

#include "backup/keychain/KeyChainType.h"
#include "model/templates/PreviewFactory.h"
#include "store/resources/LocaleManager.h"

#include <QStringDecoder>

namespace {
const QString kWebAccountTemplate = QStringLiteral("A2C4C5CB-CCA2-48F9-8031-14CC112C350F");
} // namespace

KeyChainObject::KeyChainObject(SecretSource::Entry entry) : entry_(std::move(entry)) {}

KeyChainObject::~KeyChainObject() {
    wipePassword();
}

QString KeyChainObject::description() const {
    // One arg() call with all six values replaces the markers in a single pass, so a label that
    // itself contains "%2" is printed as it is.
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
    // Setting the same value again stays silent, so the group and the model hear only of real
    // changes.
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
    if (password_)
        return password_;
    // Cleared before the read, so a refused secret doesn't keep the problem of an earlier attempt.
    secretProblem_ = SecretProblem::None;
    std::optional<QByteArray> secret = source.secretFor(entry_);
    if (!secret)
        return std::nullopt;
    // A secret of exactly kMaxSecretBytes still passes; the size is checked first, so a larger one
    // is never decoded.
    if (secret->size() > SecretSource::kMaxSecretBytes)
        secretProblem_ = SecretProblem::TooLarge;
    else if (std::optional<QString> text = exactText(*secret))
        password_ = std::move(text);
    else
        secretProblem_ = SecretProblem::NotText;
    secret->fill('\0');
    return password_;
}

std::optional<QString> KeyChainObject::exactText(const QByteArray& secret) {
    // The decoder keeps a leading byte-order mark as a character, so that the comparison sees it.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // Decoding alone would hide damage: a lone byte FF becomes U+FFFD, which encodes back as EF BF
    // BD and so differs from the input.
    QString text = decoder.decode(secret);
    QByteArray again = text.toUtf8();
    // A text field gives its value back without a leading byte-order mark.
    const bool exact = !decoder.hasError() && again == secret && !text.startsWith(QChar(0xFEFF));
    again.fill('\0');
    if (exact)
        return text;
    text.fill(QChar(0));
    return std::nullopt;
}

QString KeyChainObject::notImportableDescription() const {
    // Meant for entries where isImportable() is false: with no problem recorded it would still
    // give the "not text" reason.
    const QString why = secretProblem_ == SecretProblem::TooLarge
                            ? LocaleManager::translate(QStringLiteral("its password is longer than %1 KB"))
                                  .arg(SecretSource::kMaxSecretBytes / 1024)
                            : LocaleManager::translate(QStringLiteral("its password holds bytes that are not text"));
    // A Wi-Fi entry's account is its title.
    if (accountName().isEmpty() || accountName() == cellTitle())
        return QStringLiteral("%1: %2").arg(cellTitle(), why);
    return QStringLiteral("%1 (%2): %3").arg(cellTitle(), accountName(), why);
}

void KeyChainObject::wipePassword() {
    if (!password_)
        return;
    password_->fill(QChar(0));
    password_.reset();
}

bool KeyChainObject::makeItem(const QImage& icon, const QString& iconAddress) {
    const ItemICPtr kind = templateIC();
    // A password that was never fetched or was refused also counts as importable here, and its
    // field is then left empty by value_or() below.
    if (!importCatIC_ || !kind || !isImportable())
        return false;
    ItemICPtr item = ItemInterationController::createNewItemInterationControllerIntoCatIC(importCatIC_, kind);
    if (!item)
        return false;
    item->setTitle(mappingTitle());
    for (const QString& name : fieldNameToBeMapped())
        item->setValueForFieldName(filedValueMappedForFieldName(name).value_or(QString()), name);
    if (!icon.isNull())
        item->setIcon(icon, iconAddress);
    // itemIC_ is set only after a successful commit; on failure the item just created is not
    // removed here, which is left to the caller.
    if (!item->commitChangesWithChangeNotification(false))
        return false;
    itemIC_ = item;
    return true;
}
