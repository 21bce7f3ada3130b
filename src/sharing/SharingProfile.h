#pragma once

#include <QString>
#include <QStringList>

class VCardBook;

// What the sharing sheet keeps between shares and does with its recipients' field, without its widgets.
namespace SharingProfile {

// Fills the settings the sheet needs when they are missing: the security level (1: the key is told separately),
// and the sender's name and address from the user's own card of the address book, when there is one.
void fillMissingDefaults(const VCardBook& book);

// The recipients' field after picking addresses in the address book: an address already in the field is
// skipped; the others are appended, with a "," unless the field is empty or already ends with one.
[[nodiscard]] QString addContacts(const QString& field, const QStringList& picked, int* added = nullptr);

// The message that passes the key on, and a mailto: address that opens it in the user's mail program.
[[nodiscard]] QString keyMessage(const QString& accessKey);
[[nodiscard]] QString keyMessageSubject();
[[nodiscard]] QString keyMailtoUrl(const QStringList& receivers, const QString& accessKey);

} // namespace SharingProfile
