#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

// The user-default keys of sharing and of the picture search. No address, identifier or key is built in: each is
// a setting the operator or the user fills; until then the features say that they are not configured.
namespace SharingSettings {

// The backend's base address (http or https), the application id and client key that identify this app to it.
inline const QString backendAddress = QStringLiteral("sharingBackendAddress");
inline const QString applicationId = QStringLiteral("sharingApplicationId");
inline const QString clientKey = QStringLiteral("sharingClientKey");
// A dictionary from language code ("en", "fr", ...) to the backend's mail template id.
inline const QString mailTemplates = QStringLiteral("sharingMailTemplates");
// The web site that serves "openQuiVern.html", and the page where the application is obtained.
inline const QString webSiteAddress = QStringLiteral("sharingWebSiteAddress");
inline const QString downloadAddress = QStringLiteral("sharingDownloadAddress");
// The picture search's host (https is assumed when no scheme is given) and its key.
inline const QString imageSearchHost = QStringLiteral("imageSearchHost");
inline const QString imageSearchKey = QStringLiteral("imageSearchKey");
// The vCard file used as the address book, and the UID of the user's own card in it.
inline const QString addressBookFile = QStringLiteral("sharingAddressBookFile");
inline const QString ownCardUID = QStringLiteral("sharingOwnCardUID");

// Profile and choices of the sharing sheet.
inline const QString profileName = QStringLiteral("sharingItemsProfileName");
inline const QString profileMail = QStringLiteral("sharingItemsProfileMail");
inline const QString securityLevel = QStringLiteral("sharingItemsSecurityLevel");
inline const QString notifyMe = QStringLiteral("sharingItemsNotifyMe");
inline const QString available = QStringLiteral("sharingAvailable");
inline const QString categoryImportDefault = QStringLiteral("sharingCategoryImportDefault");
// Whether the mail's subject names the shared item by its title (on when missing).
inline const QString titleInSubject = QStringLiteral("sharingTitleInSubject");

// An http or https address from a setting's text; a text without a scheme is taken as https. Anything else
// (another scheme, no host) gives an empty address.
[[nodiscard]] QUrl webAddress(const QString& text);
// The address stored under `key`, read as webAddress().
[[nodiscard]] QUrl addressSetting(const QString& key);

} // namespace SharingSettings
