#pragma once

#include "store/stores/ContextObject.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <map>
#include <memory>
#include <optional>

// Knows every kind of store: for a kind name it returns the registered store, or configures a new one. It also
// owns the user-default lists of known iCloud and Dropbox stores, and holds temporary master keys and salts so a
// cloud store created while unlocked gets its keys without a second passcode prompt.
class ContextObjectFactory {
public:
    static ContextObjectFactory& sharedInstance();
    // Drops the shared instance (tests): the temporary pairs are wiped.
    static void resetSharedInstance();

    // Store names and kinds.
    static QString configName() { return QStringLiteral("FileContextConfig"); }
    static QString defaultName() { return QStringLiteral("FileContextDefault"); }
    static QString fakeName() { return QStringLiteral("FileContextFake"); }
    static QString smartViewsName() { return QStringLiteral("FileContextSmartViews"); }
    static QString importBackupName() { return QStringLiteral("FileContextImportBackup"); }
    static QString exportBackupName() { return QStringLiteral("FileContextExportBackup"); }
    static QString externalImportName() { return QStringLiteral("FileContextExternalImport"); }
    static QString testName() { return QStringLiteral("FileContextTest"); }
    static QString errorName() { return QStringLiteral("FileContextError"); }
    static QString iCloudPrefix() { return QStringLiteral("FileContextiCloud"); }
    static QString dropboxPrefix() { return QStringLiteral("FileContextDropbox"); }
    [[nodiscard]] static bool isICloudName(const QString& name) { return name.startsWith(iCloudPrefix()); }
    [[nodiscard]] static bool isDropboxName(const QString& name) { return name.startsWith(dropboxPrefix()); }

    [[nodiscard]] static ContextObjectPtr fileContextConfig();
    [[nodiscard]] static ContextObjectPtr fileContextDefault();
    [[nodiscard]] static ContextObjectPtr fileContextFake();
    [[nodiscard]] static ContextObjectPtr fileContextSmartViews();
    [[nodiscard]] static ContextObjectPtr fileContextImportBackup();
    [[nodiscard]] static ContextObjectPtr fileContextExportBackup();
    [[nodiscard]] static ContextObjectPtr fileContextTest();
    // `name` without the "FileContext" prefix, for example "iCloud0"; nothing for no name.
    [[nodiscard]] static ContextObjectPtr fileContextiCloudWithName(const QString& name);
    // Nothing for no identifier or one that cannot name a directory. A registered store is returned as it is.
    [[nodiscard]] static ContextObjectPtr fileContextDropboxWithAccountID(const QString& accountID);
    // Whether the identifier can name a Dropbox store's directory (not empty, a single path component).
    [[nodiscard]] static bool isUsableAccountID(const QString& accountID);
    // A new placeholder store on every call, never registered.
    [[nodiscard]] static ContextObjectPtr fileContextError();

    [[nodiscard]] static QList<ContextObjectPtr> allDropboxFileContexts();
    [[nodiscard]] static QList<ContextObjectPtr> alliCloudFileContexts();
    [[nodiscard]] static ContextObjectPtr currentlyLinkediCloudContext();
    [[nodiscard]] static ContextObjectPtr fileContextiCloudWithUbiquityToken(const QByteArray& token);

    // Makes sure the iCloud container holds "iCloudKeys", "RootUserDocument" and "synchInfo".
    static void generateDefaultSynchronizationDirectoriesForiCloud();

    // Temporary master key and salt of a store kind ("FileContextDropbox", "FileContextiCloud"), made at log in.
    static void generateTempMasterKeyAndSaltForContextName(const QString& name, const QString& password);
    [[nodiscard]] static QByteArray tempSaltForContextName(const QString& name);
    [[nodiscard]] static std::optional<SecureBytes> tempMasterKeyForContextName(const QString& name);
    static void removeTempMasterKeyAndSaltForContextName(const QString& name);
    static void removeAllTempMasterKeyAndSalt();

private:
    ContextObjectFactory() = default;
    static ContextObjectPtr registered(const QString& name);
    // The registered store of the name, else a new watched store from the short name (display name and device
    // salt when given) with its directories created.
    static ContextObjectPtr watchedStore(const QString& name, const QString& shortName, const QString& displayName,
                                         bool deviceSalt);

    std::map<QString, SecureBytes> tempContextMasterKeys_;
    std::map<QString, QByteArray> tempContextSalts_;
};
