/*
 * Decides by exact match whether an archive entry name belongs to one of four backup layouts. A
 * name is cut into steps at "/", and each step must equal a fixed name or carry a valid
 * identifier, so "..", empty steps and extra levels are refused. The universal layout strips its
 * own prefix and passes the rest to the cross-platform check, so a change there affects both.
 */
#include "backup/BackupEntryNames.h"

#include "store/crypto/CryptoHelper.h"

#include <QStringList>

namespace {

const QStringList itemFiles = {QStringLiteral("item-info.plist"), QStringLiteral("icon"), QStringLiteral("file"),
                               QStringLiteral("file2")};
const QStringList categoryFiles = {QStringLiteral("category-info.plist"), QStringLiteral("categoryIcon")};

// Only category folders may use the fixed category identifiers; items must have a UUID.
bool isPrefixedId(const QString& step, QLatin1StringView prefix, bool category) {
    if (!step.startsWith(prefix))
        return false;
    const QString id = step.mid(prefix.size());
    return category ? CryptoHelper::isCategoryIdentifier(id) || CryptoHelper::isUUIDString(id)
                    : CryptoHelper::isUUIDString(id);
}

// An item directory's steps: "i_<id>" alone (the folder) or followed by one of its files.
bool isItemPath(const QStringList& steps, qsizetype from) {
    // Counts the steps from the item folder on: 1 is the folder, 2 adds a file, and anything
    // deeper is refused.
    const qsizetype left = steps.size() - from;
    if (left < 1 || left > 2 || !isPrefixedId(steps[from], QLatin1StringView("i_"), false))
        return false;
    return left == 1 || itemFiles.contains(steps[from + 1]);
}

// Splits a name into its steps; a trailing "/" marks a folder, which then may only be a folder of the layout.
QStringList stepsOf(const QString& name, bool* isFolder) {
    *isFolder = name.endsWith(QLatin1Char('/'));
    // Without its trailing "/" a folder name leaves no empty last step: "contextKeys/" gives one
    // step and isFolder true.
    return (*isFolder ? name.chopped(1) : name).split(QLatin1Char('/'));
}

} // namespace

namespace BackupEntryNames {

bool isCrossPlatformBackupEntry(const QString& name) {
    bool folder = false;
    const QStringList steps = stepsOf(name, &folder);
    if (steps.isEmpty())
        return false;
    const QString& first = steps.first();
    if (first == QLatin1String("keys.plist"))
        return steps.size() == 1 && !folder;
    if (first == QLatin1String("contextKeys")) {
        if (steps.size() == 1)
            return folder;
        // chopped(6) removes ".plist", leaving the device identifier to be checked.
        return steps.size() == 2 && !folder && steps[1].endsWith(QLatin1String(".plist")) &&
               CryptoHelper::isUUIDString(steps[1].chopped(6));
    }
    if (first != QLatin1String("RootUserDocument"))
        return false;
    if (steps.size() == 1)
        return folder;
    if (!isPrefixedId(steps[1], QLatin1StringView("c_"), true))
        return false;
    if (steps.size() == 2)
        return folder;
    if (steps.size() == 3 && categoryFiles.contains(steps[2]))
        return !folder;
    if (!isItemPath(steps, 2))
        return false;
    // Three steps end at the item folder and need the trailing "/"; four end at one of its files
    // and must not have it.
    return folder == (steps.size() == 3);
}

bool isUniversalBackupEntry(const QString& name) {
    static const QStringList fixed = {QStringLiteral("keys"), QStringLiteral("FileStructure/"),
                                      QStringLiteral("FileStructure/UserQuiVern.sqlite"),
                                      QStringLiteral("FileStructure/icloudDB.nosync/"),
                                      QStringLiteral("FileStructure/icloudDB.nosync/UserQuiVern.sqlite")};
    if (fixed.contains(name))
        return true;
    const QString prefix = QStringLiteral("FileStructure/");
    if (!name.startsWith(prefix))
        return false;
    const QString rest = name.mid(prefix.size());
    // "keys.plist" is valid at the top of a cross-platform backup but not under "FileStructure/",
    // so it is excluded before the shared check.
    return rest != QLatin1String("keys.plist") && isCrossPlatformBackupEntry(rest);
}

bool isDatabaseBackupEntry(const QString& name) {
    if (name == QLatin1String("UserQuiVern.sqlite") || name == QLatin1String("keys"))
        return true;
    static const QStringList prefixes = {QStringLiteral("FILE_INFO"), QStringLiteral("CUSTOM_BACKGROUND"),
                                         QStringLiteral("IMPORTED_FILE"), QStringLiteral("IMPORTED_FILE2")};
    const QStringList parts = name.split(QLatin1Char('~'));
    // Exactly two parts are required, so a second "~" in the name is refused.
    return parts.size() == 2 && prefixes.contains(parts[0]) && CryptoHelper::isUUIDString(parts[1]);
}

bool isSharingPackageEntry(const QString& name) {
    bool folder = false;
    const QStringList steps = stepsOf(name, &folder);
    if (steps.isEmpty())
        return false;
    if (steps.first() == QLatin1String("key.plist"))
        return steps.size() == 1 && !folder;
    if (steps.first() != QLatin1String("RootUserDocument"))
        return false;
    if (steps.size() == 1)
        return folder;
    if (!isItemPath(steps, 1))
        return false;
    // The item folder sits one level higher than in a full backup, so two steps mean the folder
    // and three a file.
    return folder == (steps.size() == 2);
}

} // namespace BackupEntryNames
