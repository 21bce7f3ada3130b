#pragma once

#include <QRegularExpression>
#include <QString>

// The one rule for an e-mail address, shared by the sharing client and its backend: a local part of letters,
// digits and ._%+-, an "@", one or more dot-separated labels and a last label of at least two letters. The whole
// text must match; nothing may come before or after.
namespace MailAddress {

[[nodiscard]] inline bool isValid(const QString& text) {
    static const QRegularExpression form(QStringLiteral("\\A[A-Z0-9a-z._%+-]+@([A-Za-z0-9-]+\\.)+[A-Za-z]{2,}\\z"));
    return text.size() <= 254 && form.match(text).hasMatch();
}

} // namespace MailAddress
