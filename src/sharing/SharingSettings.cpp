/*
 * Turns a setting's text into a web address and answers every unusable text with an empty URL, so
 * callers need only one test.
 */
#include "sharing/SharingSettings.h"

#include "platform/UserDefaults.h"

namespace SharingSettings {

QUrl webAddress(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    const bool hasScheme = trimmed.contains(QStringLiteral("://"));
    // With "//" in front, "host/a" is read as host and path; without it the whole text would be a
    // path and the host check below would fail.
    QUrl url(hasScheme ? trimmed : QStringLiteral("//") + trimmed, QUrl::StrictMode);
    if (!hasScheme)
        url.setScheme(QStringLiteral("https"));
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url;
}

QUrl addressSetting(const QString& key) {
    return webAddress(UserDefaults::sharedInstance().stringForKey(key));
}

} // namespace SharingSettings
