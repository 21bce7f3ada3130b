#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// A share link, "quivern://sharing/import?objectId=…&mail=…[&accessKey=…]", checked before anything uses it.
// A link never starts an import by itself: it only names the pending share.
struct SharingLink {
    QString objectId;  // letters and digits only
    QString mail;      // a valid address, percent-decoded
    QString accessKey; // six digits, or empty when the link carries none (or a malformed one)

    // Nothing when the link is not a share link, or its id or address is missing or malformed.
    [[nodiscard]] static std::optional<SharingLink> parse(const QUrl& url);
};
