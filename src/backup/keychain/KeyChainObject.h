#pragma once

#include "backup/keychain/SecretSource.h"
#include "model/categories/CategoryInteractionController.h"
#include "model/items/ItemInterationController.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class KeyChainType;

// One stored password offered by the keychain import: what the import list shows of it, whether it is ticked,
// the template and fields its item gets, and its password once fetched. The base kind imports nothing; the web
// and Wi-Fi kinds make items. Main thread only.
class KeyChainObject : public QObject {
    Q_OBJECT
public:
    explicit KeyChainObject(SecretSource::Entry entry);
    // The password is wiped.
    ~KeyChainObject() override;

    [[nodiscard]] const SecretSource::Entry& originalContent() const { return entry_; }
    [[nodiscard]] const QString& label() const { return entry_.label; }
    [[nodiscard]] const QString& accountName() const { return entry_.account; }
    [[nodiscard]] const QString& server() const { return entry_.server; }
    [[nodiscard]] const QString& internetPath() const { return entry_.path; }
    [[nodiscard]] const QString& service() const { return entry_.securityDomain; }
    [[nodiscard]] const QString& protocolCode() const { return entry_.protocol; }
    // Attributes for logs; never the password.
    [[nodiscard]] QString description() const;

    // The base kind accepts no protocol.
    [[nodiscard]] static bool isType(const QString& protocol);

    // ---- What the list shows -------------------------------------------------------------------------------
    [[nodiscard]] virtual QString cellTitle() const;
    [[nodiscard]] virtual QString cellSubTitle() const;
    [[nodiscard]] virtual QImage cellIcon() const { return {}; }
    // "☑" when ticked, "☐" otherwise.
    [[nodiscard]] QString cellIsSelectedStr() const;

    // ---- Selection ---------------------------------------------------------------------------------------------
    [[nodiscard]] bool selected() const { return selected_; }
    // Tells the entry, its group and the group's model.
    void setSelected(bool selected);
    [[nodiscard]] KeyChainType* type() const { return type_; }
    void setType(KeyChainType* type) { type_ = type; }

    // ---- Item making -------------------------------------------------------------------------------------------
    [[nodiscard]] virtual QString templateID() const;
    [[nodiscard]] ItemICPtr templateIC() const;
    [[nodiscard]] QString mappingTitle() const { return cellTitle(); }
    [[nodiscard]] virtual QStringList fieldNameToBeMapped() const { return {}; }
    // The entry's value for one of its mapped fields; nothing for any other name.
    [[nodiscard]] virtual std::optional<QString> filedValueMappedForFieldName(const QString& fieldName) const;
    [[nodiscard]] const CatICPtr& importCatIC() const { return importCatIC_; }
    void setImportCatIC(const CatICPtr& category) { importCatIC_ = category; }
    [[nodiscard]] const ItemICPtr& itemIC() const { return itemIC_; }
    // Makes and commits the entry's item in importCatIC(); false for the base kind, for a secret that is not
    // importable, or when it failed.
    virtual bool createCorrespondingItemIC() { return false; }

    // ---- Password ------------------------------------------------------------------------------------------------
    // Why a secret read from the source can't become the item's password as it is. Such an entry makes no item:
    // its password is never changed to fit.
    enum class SecretProblem {
        None,
        // Not UTF-8 text that comes back byte for byte (a NUL is text; a leading byte-order mark is not kept by
        // a text field).
        NotText,
        // Longer than SecretSource::kMaxSecretBytes.
        TooLarge,
    };

    [[nodiscard]] const std::optional<QString>& password() const { return password_; }
    // The kept password, else the source's (kept from then on); nothing when refused, missing or not importable.
    std::optional<QString> retrievePasswordFromKeychain(SecretSource& source);
    // What was wrong with the secret last read; None before any read and for a missing or refused secret.
    [[nodiscard]] SecretProblem secretProblem() const { return secretProblem_; }
    [[nodiscard]] bool isImportable() const { return secretProblem_ == SecretProblem::None; }
    // "<title> (<account>): <why>", for the list of entries left out of an import; the account only when it is not
    // the title.
    [[nodiscard]] QString notImportableDescription() const;
    // The secret as a password when its bytes, as UTF-8, come back exactly from the text; nothing otherwise.
    [[nodiscard]] static std::optional<QString> exactText(const QByteArray& secret);
    // Overwrites the kept password and forgets it; what was wrong with the last secret read is kept.
    void wipePassword();

signals:
    // An observable property ("selected", "cellIsSelectedStr") changed.
    void valueChanged(const QString& key);

protected:
    // Makes the item from the template, sets the title and mapped fields and commits it; `icon` (when not null)
    // becomes the item's icon under `iconAddress`.
    bool makeItem(const QImage& icon, const QString& iconAddress);

private:
    SecretSource::Entry entry_;
    std::optional<QString> password_;
    SecretProblem secretProblem_ = SecretProblem::None;
    bool selected_ = false;
    KeyChainType* type_ = nullptr;
    CatICPtr importCatIC_;
    ItemICPtr itemIC_;
};

using KeyChainObjectPtr = std::shared_ptr<KeyChainObject>;
