#include "sharing/SharingSettings.h"

#include "platform/UserDefaults.h"

namespace SharingSettings {

QUrl webAddress(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    QUrl url(trimmed.contains(QStringLiteral("://")) ? trimmed : QStringLiteral("https://") + trimmed,
             QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url;
}

QUrl addressSetting(const QString& key) {
    return webAddress(UserDefaults::sharedInstance().stringForKey(key));
}

} // namespace SharingSettings
