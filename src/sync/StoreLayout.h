#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QIODevice;

// The shape of a synchronised store's tree, which a peer's entries must have before they are brought into it:
// "RootUserDocument" with category folders ("c_" and an identifier), their information file, icon and item folders
// ("i_" and an identifier), each with its information file, icon and documents; "contextKeys" with one key file
// per device; and the folder "synchInfo". Anything else from the cloud folder (a name of another form, an over-long
// name, a deeper tree) stays out of the store, and so does a file whose content cannot be what its name says.
class StoreLayout {
public:
    // Whether the path (in the tree's letter case, "/"-rooted below the store's folder) may be brought into the
    // store as a folder or as a file; otherwise `why` says what is wrong with it.
    [[nodiscard]] static bool fits(const QString& path, bool isFolder, QString* why = nullptr);
    // fits(), with a refusal written to the log.
    [[nodiscard]] static bool admits(const QString& path, bool isFolder);
    // Whether the file's content must read as a property list before it may replace anything here.
    [[nodiscard]] static bool isPropertyList(const QString& path);
    // The most bytes a file at the path may have to be brought in, `cap` being that of every file: an information
    // or key file is no larger than the largest the store reads back.
    [[nodiscard]] static qint64 limitFor(const QString& path, qint64 cap);

    // Whether the content may become the information or key file at the path: a dictionary of the file's kind that
    // names the identifier of its folder (an item's or a category's) or of its name (a device's key file). An empty
    // or foreign dictionary would leave the item's record and its file disagreeing.
    [[nodiscard]] static bool acceptsInformationFile(const QString& path, const QByteArray& content,
                                                     QString* why = nullptr);
    // Reads at most `limit` bytes of an information or key file from `source` and checks them as above; nothing
    // (with `why`) when the file is larger, unreadable or refused.
    [[nodiscard]] static std::optional<QByteArray> readInformationFile(QIODevice& source, const QString& path,
                                                                       qint64 limit, QString* why = nullptr);

    // Whether the path is one of an item's encrypted documents (its icon, "file" or "file2").
    [[nodiscard]] static bool isEncryptedDocument(const QString& path);
    // Whether the content of `source` (at its start, left there) can be the document at the path of the item whose
    // information file is `localItemInfo`: an item stored in clear takes anything; an encrypted one only a whole
    // number of cipher blocks whose last block, when the key of the item's device is at hand, decrypts.
    [[nodiscard]] static bool mayBeItemDocument(const QString& localItemInfo, QIODevice& source);
};
