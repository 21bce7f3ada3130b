#pragma once

#include "backup/keychain/KeyChainObject.h"

// A web or FTP password: its item is a web account with the address, the account and the password.
class KeyChainObjectWeb : public KeyChainObject {
    Q_OBJECT
public:
    explicit KeyChainObjectWeb(SecretSource::Entry entry);

    // HTTP and HTTPS, direct or through a proxy.
    [[nodiscard]] static bool isType(const QString& protocol);
    // "https://" or "http://" for those two protocols (nothing for the others), then the server and the path.
    [[nodiscard]] const QString& internetURL() const { return internetURL_; }

    [[nodiscard]] QString cellTitle() const override { return label(); }
    [[nodiscard]] QString cellSubTitle() const override { return accountName(); }
    // The application's default icon whose key the address holds; null when none does.
    [[nodiscard]] QImage cellIcon() const override;
    [[nodiscard]] QStringList fieldNameToBeMapped() const override;
    [[nodiscard]] std::optional<QString> filedValueMappedForFieldName(const QString& fieldName) const override;
    bool createCorrespondingItemIC() override;

private:
    QString internetURL_;
};
