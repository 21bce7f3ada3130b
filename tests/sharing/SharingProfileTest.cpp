/*
 * Checks the address book behind sharing and what is built from it: cards are parsed from text,
 * the sender's missing name and mail are filled in from the own card, and picked contacts are
 * joined into the receivers field and a mail that tells the key. The first two tests parse the
 * same book text, so a change to it affects both. Settings are written only in the profile test,
 * where each row gets a fresh home.
 */
#include "SharingTestDoubles.h"

#include "common/TestSupport.h"
#include "platform/UserDefaults.h"
#include "sharing/SharingProfile.h"
#include "sharing/SharingSettings.h"
#include "sharing/VCardBook.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// Two cards of version 3 and 4: a folded line, a grouped address, parameters, escapes, and a card without mail.
const char* const book = "BEGIN:VCARD\r\n"
                         "VERSION:3.0\r\n"
                         "UID:me-1\r\n"
                         "N:Martin;Ann;;;\r\n"
                         "FN:Ann Martin\r\n"
                         "EMAIL;TYPE=INTERNET,HOME:ann@example.org\r\n"
                         "item1.EMAIL;type=INTERNET:ann.mar\r\n"
                         " tin@work.example.com\r\n"
                         "END:VCARD\r\n"
                         "BEGIN:VCARD\r\n"
                         "VERSION:4.0\r\n"
                         "UID:urn:uuid:2\r\n"
                         "N:O\\;Neil;Bob\r\n"
                         "email:mailto:bob@example.org\r\n"
                         "EMAIL:ann@example.org\r\n"
                         "END:VCARD\n"
                         "EMAIL:outside@example.org\n"
                         "BEGIN:VCARD\n"
                         "UID:nomail\n"
                         "FN:Cy\n"
                         "END:VCARD\n";

TEST(VCardBook, CardsMailsAndCompletion) {
    const VCardBook contacts = VCardBook::fromText(QString::fromUtf8(book));
    ASSERT_EQ(contacts.cards().size(), 3);
    // The escaped semicolon belongs to the last name; the next, unescaped one separates it from
    // the first name.
    EXPECT_EQ(contacts.cards()[1].lastName, QStringLiteral("O;Neil"));
    EXPECT_EQ(contacts.cards()[1].firstName, QStringLiteral("Bob"));
    EXPECT_EQ(contacts.contactMails(),
              (QStringList{QStringLiteral("ann@example.org"), QStringLiteral("ann.martin@work.example.com"),
                           QStringLiteral("bob@example.org"), QStringLiteral("ann@example.org")}));
    EXPECT_EQ(contacts.completions(QStringLiteral("ann")),
              (QStringList{QStringLiteral("ann@example.org"), QStringLiteral("ann.martin@work.example.com"),
                           QStringLiteral("ann@example.org")}));
    EXPECT_TRUE(contacts.completions(QStringLiteral("Ann")).isEmpty()) << "letter case counts";
    // An empty entry matches everything, here all four addresses with the repeated one included.
    EXPECT_EQ(contacts.completions(QString()).size(), 4);
    EXPECT_EQ(contacts.ownCard(QStringLiteral("me-1"))->formattedName, QStringLiteral("Ann Martin"));
    EXPECT_FALSE(contacts.ownCard(QString()));
    // A file that cannot be read gives an empty book and not an error.
    EXPECT_TRUE(VCardBook::fromFile(QStringLiteral("/nonexistent/book.vcf")).cards().isEmpty());
}

TEST(SharingProfile, MissingDefaultsComeFromTheOwnCard) {
    const VCardBook contacts = VCardBook::fromText(QString::fromUtf8(book));
    // An invalid QVariant means that the setting is absent, which differs from an empty string. A
    // card without mail stores an empty address, as in the second row, while an unknown card
    // stores nothing, as in the third.
    const struct {
        const char* name;
        QString ownUid;
        QVariant storedName;
        QVariant name_;
        QVariant mail;
    } cases[] = {
        {"own card", QStringLiteral("me-1"), QVariant(), QStringLiteral("Ann Martin"),
         QStringLiteral("ann@example.org")},
        {"own card without mail or first name", QStringLiteral("nomail"), QVariant(), QStringLiteral("Cy"), QString()},
        {"no own card", QStringLiteral("unknown"), QVariant(), QVariant(), QVariant()},
        {"a stored name is kept", QStringLiteral("me-1"), QStringLiteral("Annie"), QStringLiteral("Annie"),
         QStringLiteral("ann@example.org")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Created inside the loop so that no row sees the name, mail or level that an earlier one
        // stored.
        testsupport::ScopedHome home;
        UserDefaults& defaults = UserDefaults::sharedInstance();
        ASSERT_TRUE(defaults.setValue(SharingSettings::ownCardUID, c.ownUid));
        if (c.storedName.isValid()) {
            ASSERT_TRUE(defaults.setValue(SharingSettings::profileName, c.storedName));
        }
        SharingProfile::fillMissingDefaults(contacts);
        EXPECT_EQ(defaults.value(SharingSettings::profileName), c.name_);
        EXPECT_EQ(defaults.value(SharingSettings::profileMail), c.mail);
        // The fallback of -1 tells a missing level from a stored one. The level is filled in on
        // each row, even where no own card is found.
        EXPECT_EQ(defaults.integerForKey(SharingSettings::securityLevel, -1), 1) << "the key is told separately";
    }
}

TEST(SharingProfile, PickedContactsAndTheKeyMessage) {
    const struct {
        const char* field;
        QStringList picked;
        const char* after;
        int added;
    } cases[] = {
        {"", {QStringLiteral("a@x.org")}, "a@x.org", 1},
        {"a@x.org", {QStringLiteral("a@x.org")}, "a@x.org", 0},
        {"b@x.org, a@x.org ", {QStringLiteral("a@x.org")}, "b@x.org, a@x.org ", 0},
        {"b@x.org,", {QStringLiteral("a@x.org")}, "b@x.org,a@x.org", 1},
        {"b@x.org",
         {QStringLiteral("a@x.org"), QStringLiteral("c@x.org"), QStringLiteral("a@x.org")},
         "b@x.org,a@x.org,c@x.org",
         2},
        {" \n", {QStringLiteral("a@x.org")}, " \na@x.org", 1},
    };
    for (const auto& c : cases) {
        // Zero is a valid count here, so the start value has to be one that no row expects; it
        // would show if the count were never written.
        int added = -1;
        EXPECT_EQ(SharingProfile::addContacts(QString::fromUtf8(c.field), c.picked, &added), QString::fromUtf8(c.after))
            << c.field;
        EXPECT_EQ(added, c.added) << c.field;
    }

    // The second address carries a query of its own, which would add another recipient to the
    // mail, so it is left out entirely. The plus is encoded, and the commas between the addresses
    // stay as separators.
    const QString mailto = SharingProfile::keyMailtoUrl(
        {QStringLiteral("a+b@x.org"), QStringLiteral("c@x.org?cc=eve@x.org"), QStringLiteral("d@x.org")},
        QStringLiteral("004200"));
    EXPECT_TRUE(mailto.startsWith(QStringLiteral("mailto:a%2Bb@x.org,d@x.org?"))) << mailto.toStdString();
    // Subject and body are compared after decoding, so the check is on what the mail program will
    // show, with the key's leading zeros intact.
    const QUrlQuery query(QUrl(mailto).query());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QStringLiteral("Pin for Shared quiVern items"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
              QStringLiteral("Here is the Pin for the quiVern items shared with you: 004200"));
}

} // namespace
