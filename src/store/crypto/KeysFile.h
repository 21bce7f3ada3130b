#pragma once

#include "store/errors/Error.h"
#include "store/crypto/SecureBytes.h"

#include <QByteArray>
#include <QRecursiveMutex>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

// Reading and writing of the central keys files (current and legacy forms): a property list dictionary
// device identifier -> encrypted data key. Used by DataKeyFactory and DataKeyManagement only.
class KeysFile {
public:
    // What one entry gives: its key, a damaged value (wrong key or changed bytes), or a value of another type.
    struct Entry {
        enum Kind { Key, Damaged, Skipped } kind = Skipped;
        SecureBytes key;
    };
    using EntryReader = std::function<Entry(const QVariant& value)>;

    struct Content {
        DataKeyTable keys;
        // Entries that could not be read, kept as they are stored so that a rewrite does not lose them.
        QVariantMap unreadable;
    };

    // A missing file or one that is not a dictionary reads as empty. Nothing when the file cannot be opened with
    // this key: this device's entry is damaged, or entries exist and none of them can be read. A damaged entry of
    // another device is skipped and reported; this device's entry decides.
    [[nodiscard]] static std::optional<Content> read(const QString& path, const EntryReader& reader);
    // The raw dictionary; false in *isDictionary when the file is missing or not a dictionary.
    [[nodiscard]] static QVariantMap readRaw(const QString& path, bool* isDictionary = nullptr);

    // The checks before a save: no master key is code 6, no keys code 7; nothing on disk changes then.
    [[nodiscard]] static bool checkSaveArguments(bool hasMasterKey, bool hasKeys, Error* error);

    // Writes the dictionary atomically (mode 0600). The previous file stays in place until the new one is
    // complete; a copy is kept at "<path>~temp" during the write and put back if the path lost its file.
    // Failure: code 8 with the path, or 9 when the previous keys cannot be put back.
    [[nodiscard]] static bool write(const QString& path, const QVariantMap& entries, Error* error);

    // Every read-modify-write of a keys file holds this lock, so concurrent changes never lose a key.
    [[nodiscard]] static QRecursiveMutex& lock();

    // Replaces the final write of the file content (tests simulate failures with it); nullptr restores it.
    using ContentWriter = std::function<bool(const QString& path, const QByteArray& content, QString* error)>;
    static void setContentWriterForTesting(ContentWriter writer);
};
