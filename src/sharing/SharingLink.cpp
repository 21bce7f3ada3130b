/*
 * Turns a URL into a share link in stages: form of the URL, repeated query keys, then the id and
 * address. Each of these stages can end the parse with nothing. The access key is judged last and
 * can only be left out.
 */
#include "sharing/SharingLink.h"

#include "sharing/MailAddress.h"
#include "sharing/SharingAccessKey.h"

#include <QRegularExpression>
#include <QUrlQuery>

std::optional<SharingLink> SharingLink::parse(const QUrl& url) {
    // Scheme and host match in any letter case, but the path must match exactly: "/Import" or
    // "/import/" is refused.
    if (!url.isValid() || url.scheme().compare(QLatin1String("quivern"), Qt::CaseInsensitive) != 0 ||
        url.host().compare(QLatin1String("sharing"), Qt::CaseInsensitive) != 0 ||
        url.path() != QLatin1String("/import"))
        return std::nullopt;
    const QUrlQuery query(url);
    // A repeated key makes the link ambiguous: refuse it rather than guess which value counts.
    for (const QString& key : {QStringLiteral("objectId"), QStringLiteral("mail"), QStringLiteral("accessKey")})
        if (query.allQueryItemValues(key).size() > 1)
            return std::nullopt;
    SharingLink link;
    link.objectId = query.queryItemValue(QStringLiteral("objectId"), QUrl::FullyDecoded);
    link.mail = query.queryItemValue(QStringLiteral("mail"), QUrl::FullyDecoded);
    // \A and \z span the whole text, so a trailing line break fails too, and so does a missing id,
    // which arrives as an empty string.
    static const QRegularExpression idForm(QStringLiteral("\\A[A-Za-z0-9]{1,64}\\z"));
    if (!idForm.match(link.objectId).hasMatch() || !MailAddress::isValid(link.mail))
        return std::nullopt;
    const QString key = query.queryItemValue(QStringLiteral("accessKey"), QUrl::FullyDecoded);
    if (SharingAccessKey::isValid(key))
        link.accessKey = key;
    return link;
}
