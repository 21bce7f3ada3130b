#pragma once

#include "backup/keychain/KeyChainObject.h"

// The file-transfer protocols; FTP passwords themselves are offered as web entries (KeyChainObjectWeb).
class KeyChainObjectFTP : public KeyChainObject {
    Q_OBJECT
public:
    using KeyChainObject::KeyChainObject;

    [[nodiscard]] static bool isType(const QString& protocol);
};
