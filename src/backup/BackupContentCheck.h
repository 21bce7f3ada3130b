#pragma once

#include "store/crypto/SecureBytes.h"
#include "store/files/ZipArchive.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the tree of categories and items in a backup must be for a restore to take it back, and the plain words
// that name a category, an item or one of their files to the user. The same rules serve both ends: the writer
// checks each store's tree before it packs it and leaves out what could not come back, and the readers check what
// they extracted before any of it reaches the safe.
class BackupContentCheck {
public:
    // Something of a tree that a restore would refuse.
    struct Finding {
        enum class Scope { Category, Item, File };
        Scope scope = Scope::Category;
        // The category or item folder, or the file, relative to the tree ("c_…", "c_…/i_…", "c_…/i_…/file").
        QString path;
        // Why, in words that follow its name ("has lost its description file").
        QString reason;
        // The items that go with a category.
        int items = 0;
    };
    // A tree as a backup holds it: the files a restore reads back (relative to the tree, in listing order) and their
    // bytes, and what a restore would refuse (none of it among the files).
    struct TreeScan {
        QStringList files;
        qint64 bytes = 0;
        QList<Finding> findings;
    };

    // Scans a tree (a store's "RootUserDocument" folder, or one extracted from an archive): every category needs a
    // readable description file, every item too, and no file may be larger than `limits` let an entry be.
    // `flat`: the items lie in the tree itself (an item-sharing package), not in categories. Files no restore reads
    // (other names, hidden files, links to folders) are neither listed nor a finding.
    [[nodiscard]] static TreeScan scanTree(const QString& tree, const ZipArchive::Limits& limits, bool flat = false);

    // Reads a file of a tree by its path relative to the tree.
    using FileReader = std::function<std::optional<QByteArray>(const QString& relativePath)>;
    // From the first of these folders that holds it.
    [[nodiscard]] static FileReader readerOfFolders(const QStringList& trees);

    // What the user knows a path of a tree by, e.g. 'the attached document of the item "Gmail" in the category
    // "Bank"'. Names come from the description files, item titles decrypted with `keys` when given; a category's
    // name also from `knownCategoryNames` (by identifier) when its own file cannot tell. Never a folder or file name.
    [[nodiscard]] static QString describe(const QString& relativePath, const FileReader& read,
                                          const DataKeyTable* keys = nullptr,
                                          const QHash<QString, QString>& knownCategoryNames = {});
    // The same for an entry of an opened backup archive, its names read from the archive; entries outside the tree
    // are named by what they hold ("the backup's keys").
    [[nodiscard]] static QString describeEntry(const QString& entryName, ZipArchive& archive,
                                               const DataKeyTable* keys = nullptr);
    // A finding as the user reads it: 'the category "Work" (with its 2 items) has lost its description file'.
    [[nodiscard]] static QString sentence(const Finding& finding, const FileReader& read,
                                          const DataKeyTable* keys = nullptr,
                                          const QHash<QString, QString>& knownCategoryNames = {});
    // What went wrong with an archive entry, in words that follow its name ("is damaged"). `writing`: the entry was
    // being written into a backup; `builtInPassword`: the archive is sealed with the program's own password, so an
    // entry it does not decrypt is damaged rather than opened with a wrong password.
    [[nodiscard]] static QString problem(ZipArchive::Failure failure, bool writing, bool builtInPassword);
    // The same sentence beginning with a capital letter.
    [[nodiscard]] static QString capitalized(const QString& text);
};
