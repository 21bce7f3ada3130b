#pragma once

#include <QString>

#include <optional>

// The small file at the root of a cloud folder that names the account living there. A folder keeps its id for
// good, so linking the same folder again always gives the same account (and the same store). The id names a store
// directory, so only ids of 1 to 64 letters, digits, "_" and "-" are accepted.
class CloudMarker {
public:
    struct Content {
        QString accountId;
        QString name;
    };
    // The marker of the folder; nothing when there is none or it is damaged or names an id of another form (the
    // reason in `why`).
    [[nodiscard]] static std::optional<Content> read(const QString& folder, QString* why = nullptr);
    // Writes a marker with a new id and the folder's name, atomically; nothing when it cannot be written.
    [[nodiscard]] static std::optional<Content> create(const QString& folder, QString* why = nullptr);
    [[nodiscard]] static bool isValidAccountId(const QString& id);
    [[nodiscard]] static QString path(const QString& folder);
};
