/*
 * Prepares the sheet's stored defaults, merges picked addresses into the recipients' text and
 * composes the message that passes the key on. Only fillMissingDefaults() touches stored settings;
 * the other functions work on their arguments and the translations. keyMailtoUrl() builds on the
 * two message functions, so mail and plain message share their wording.
 */
#include "sharing/SharingProfile.h"

#include "platform/UserDefaults.h"
#include "sharing/MailAddress.h"
#include "sharing/SharingSettings.h"
#include "sharing/VCardBook.h"
#include "store/resources/LocaleManager.h"

#include <QUrl>

namespace SharingProfile {

void fillMissingDefaults(const VCardBook& book) {
    UserDefaults& defaults = UserDefaults::sharedInstance();
    // This comes before the card lookup, so the level is set even when there is no own card.
    // Testing for presence, not content, keeps values already stored.
    if (!defaults.contains(SharingSettings::securityLevel))
        defaults.setValue(SharingSettings::securityLevel, 1);
    const auto own = book.ownCard(defaults.stringForKey(SharingSettings::ownCardUID));
    if (!own)
        return;
    // For a card without addresses, value(0) gives an empty string, where first() would be out of
    // range.
    if (!defaults.contains(SharingSettings::profileMail))
        defaults.setValue(SharingSettings::profileMail, own->emails.value(0));
    if (!defaults.contains(SharingSettings::profileName)) {
        // A card may lack one of the two names: no stray blank then.
        const QStringList parts = QStringList{own->firstName, own->lastName};
        QStringList present;
        for (const QString& part : parts)
            if (!part.isEmpty())
                present << part;
        defaults.setValue(SharingSettings::profileName,
                          present.isEmpty() ? own->formattedName : present.join(QLatin1Char(' ')));
    }
}

QString addContacts(const QString& field, const QStringList& picked, int* added) {
    QString text = field;
    int count = 0;
    for (const QString& mail : picked) {
        // The list is rebuilt from the growing text for each pick, so an address picked twice is
        // added once. Field "a, b" with picks b, c, c becomes "a, b,c" and counts 1.
        QStringList present;
        for (const QString& part : text.split(QLatin1Char(',')))
            present << part.trimmed();
        if (present.contains(mail))
            continue;
        // The trimmed copy serves only the test; blanks the user typed stay in the field.
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty() && !trimmed.endsWith(QLatin1Char(',')))
            text += QLatin1Char(',');
        text += mail;
        ++count;
    }
    if (added)
        *added = count;
    return text;
}

QString keyMessage(const QString& accessKey) {
    return LocaleManager::translate(QStringLiteral("Here is the Pin for the quiVern items shared with you: %1"))
        .arg(accessKey);
}

QString keyMessageSubject() {
    return LocaleManager::translate(QStringLiteral("Pin for Shared quiVern items"));
}

QString keyMailtoUrl(const QStringList& receivers, const QString& accessKey) {
    QStringList to;
    // Invalid receivers are left out. A comma inside an address is encoded, so the plain commas
    // only separate receivers.
    for (const QString& mail : receivers)
        if (MailAddress::isValid(mail))
            to << QString::fromLatin1(QUrl::toPercentEncoding(mail, "@"));
    // A single arg() call keeps encoded text such as "%20" from being read as a marker, which
    // chained calls could do.
    return QStringLiteral("mailto:%1?subject=%2&body=%3")
        .arg(to.join(QLatin1Char(',')), QString::fromLatin1(QUrl::toPercentEncoding(keyMessageSubject())),
             QString::fromLatin1(QUrl::toPercentEncoding(keyMessage(accessKey))));
}

} // namespace SharingProfile
