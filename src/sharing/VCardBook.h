#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The address book of the sharing sheet: the cards of one vCard file (versions 3 and 4) chosen in the settings,
// with their names and e-mail addresses. Folded lines, property groups and parameters, and escaped values are
// understood; anything else of a card is ignored.
class VCardBook {
public:
    struct Card {
        QString uid;
        QString formattedName;
        QString firstName;
        QString lastName;
        QStringList emails; // in the card's order
    };

    [[nodiscard]] static VCardBook fromText(const QString& text);
    // An empty book when the file is missing, unreadable or larger than 5 MB.
    [[nodiscard]] static VCardBook fromFile(const QString& path);
    // The file named by the setting "sharingAddressBookFile".
    [[nodiscard]] static VCardBook fromSettings();

    [[nodiscard]] const QList<Card>& cards() const { return cards_; }
    // Every address of every card, cards in file order, repeats kept.
    [[nodiscard]] QStringList contactMails() const;
    // The user's own card: the one whose UID the setting "sharingOwnCardUID" names.
    [[nodiscard]] std::optional<Card> ownCard(const QString& uid) const;
    // The addresses that start with `typed` exactly (letter case counts); every address for an empty text.
    [[nodiscard]] QStringList completions(const QString& typed) const;

private:
    QList<Card> cards_;
};
