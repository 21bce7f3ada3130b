/*
 * Builds a preferences pane whose controls write straight to the user defaults, so no separate
 * step saves them. The constructor completes the sender's details, makes the text fields through
 * settingField, lays everything out and ends with refreshCards. From then on one setting feeds the
 * next: the address book file decides which cards are offered, and the card picked can supply a
 * missing name or address. Text set by code does not reach the defaults through the fields, so
 * such code stores the value itself or shows what is already stored.
 */
#include "sharing/ui/SharingPreferenceViewController.h"

#include "backup/ui/BackupFilePanels.h"
#include "backup/ui/BackupSheetKit.h"
#include "platform/UserDefaults.h"
#include "sharing/SharingProfile.h"
#include "sharing/SharingSettings.h"
#include "sharing/VCardBook.h"
#include "shell/preferences/PreferencesWindowController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using BackupSheetKit::translated;

void SharingPreferenceViewController::registerInPreferences() {
    // Hands over a function that makes a pane, not a pane; the cast gives the lambda the base
    // class pointer as its return type.
    PreferencesWindowController::registerPane(Identifier, Order, [] {
        return static_cast<PreferencesViewController*>(new SharingPreferenceViewController());
    });
}

SharingPreferenceViewController::SharingPreferenceViewController(QWidget* parent) : PreferencesViewController(parent) {
    setObjectName(QStringLiteral("SharingPreferenceViewController"));
    // Comes before the fields are made, because settingField reads each stored value once, at
    // construction; details filled in later would not show.
    SharingProfile::fillMissingDefaults(VCardBook::fromSettings());
    UserDefaults& defaults = UserDefaults::sharedInstance();

    name_ = settingField(SharingSettings::profileName, QStringLiteral("nameContent"));
    mail_ = settingField(SharingSettings::profileMail, QStringLiteral("emailContent"));
    titleInSubject_ = new QCheckBox(translated("Name the shared item in the mail's subject"), this);
    titleInSubject_->setObjectName(QStringLiteral("titleInSubject"));
    titleInSubject_->setChecked(defaults.boolForKey(SharingSettings::titleInSubject, true));
    // Connected after setChecked, whose change from unticked to ticked would otherwise be stored
    // as if the user had made it.
    connect(titleInSubject_, &QCheckBox::toggled, this,
            [](bool on) { (void)UserDefaults::sharedInstance().setValue(SharingSettings::titleInSubject, on); });

    book_ = settingField(SharingSettings::addressBookFile, QStringLiteral("addressBookFile"));
    book_->setPlaceholderText(translated("A vCard file (.vcf)"));
    auto* chooseBook = new QPushButton(translated("Choose…"), this);
    chooseBook->setObjectName(QStringLiteral("chooseAddressBook"));
    // The panel answers later, through the same port as the other file panels, so a lock can cancel it.
    connect(chooseBook, &QPushButton::clicked, this, [this] {
        BackupFilePanels::instance()->chooseFile(this, translated("Choose an Address Book"),
                                                 translated("vCard files (*.vcf *.vcard)"),
                                                 [pane = QPointer(this)](const QString& path) {
                                                     // The pane may be gone by the time the panel
                                                     // answers, and an empty path leaves the current book
                                                     // in place.
                                                     if (pane && !path.isEmpty())
                                                         pane->setAddressBookFile(path);
                                                 });
    });
    // Each edit of the path is already stored by settingField; the cards are reread only when
    // editing ends, not for every half-typed path.
    connect(book_, &QLineEdit::editingFinished, this, &SharingPreferenceViewController::refreshCards);
    auto* bookRow = new QHBoxLayout;
    bookRow->addWidget(book_, 1);
    bookRow->addWidget(chooseBook);
    ownCard_ = new QComboBox(this);
    ownCard_->setObjectName(QStringLiteral("ownCard"));
    // The activated signal comes only from a choice by the user, so refreshCards can clear and
    // refill the list without overwriting the stored card. Choosing "None" stores an empty id.
    connect(ownCard_, &QComboBox::activated, this, [this](int index) {
        (void)UserDefaults::sharedInstance().setValue(SharingSettings::ownCardUID, ownCard_->itemData(index));
        // A card chosen now fills the sender's name and address that are still empty.
        if (name_->text().isEmpty())
            (void)UserDefaults::sharedInstance().removeObjectForKey(SharingSettings::profileName);
        // An emptied field has left an empty string under its key. Removing the key makes the
        // detail count as never set; with a name typed and no address, only the address is taken
        // anew.
        if (mail_->text().isEmpty())
            (void)UserDefaults::sharedInstance().removeObjectForKey(SharingSettings::profileMail);
        SharingProfile::fillMissingDefaults(VCardBook::fromSettings());
        // setText does not emit textEdited, so showing the stored values does not write them
        // again.
        name_->setText(UserDefaults::sharedInstance().stringForKey(SharingSettings::profileName));
        mail_->setText(UserDefaults::sharedInstance().stringForKey(SharingSettings::profileMail));
    });

    server_ = settingField(SharingSettings::backendAddress, QStringLiteral("serverAddress"));
    server_->setPlaceholderText(QStringLiteral("https://share.example.org"));
    QLineEdit* applicationId = settingField(SharingSettings::applicationId, QStringLiteral("applicationId"));
    QLineEdit* clientKey = settingField(SharingSettings::clientKey, QStringLiteral("clientKey"), true);
    QLineEdit* searchHost = settingField(SharingSettings::imageSearchHost, QStringLiteral("pictureSearchHost"));
    searchKey_ = settingField(SharingSettings::imageSearchKey, QStringLiteral("pictureSearchKey"), true);

    auto* profile = BackupSheetKit::formLayout();
    profile->addRow(translated("Name") + QLatin1Char(':'), name_);
    profile->addRow(translated("Email") + QLatin1Char(':'), mail_);
    profile->addRow(QString(), titleInSubject_);
    profile->addRow(translated("Address book") + QLatin1Char(':'), bookRow);
    profile->addRow(translated("My card") + QLatin1Char(':'), ownCard_);
    auto* service = BackupSheetKit::formLayout();
    service->addRow(translated("Sharing server") + QLatin1Char(':'), server_);
    service->addRow(translated("Application id") + QLatin1Char(':'), applicationId);
    service->addRow(translated("Client key") + QLatin1Char(':'), clientKey);
    service->addRow(translated("Picture search") + QLatin1Char(':'), searchHost);
    service->addRow(translated("Search key") + QLatin1Char(':'), searchKey_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    layout->addWidget(BackupSheetKit::titleLabel(translated("Sharing Profile"), this));
    layout->addLayout(profile);
    layout->addSpacing(8);
    layout->addWidget(BackupSheetKit::titleLabel(translated("Services"), this));
    layout->addWidget(BackupSheetKit::textLabel(
        translated("Shares go through your sharing server; the picture search needs a service of your choice."),
        QStringLiteral("servicesExplanation"), this));
    layout->addLayout(service);
    layout->addStretch(1);
    refreshCards();
}

QIcon SharingPreferenceViewController::toolbarItemImage() const {
    return iconNamed(QStringLiteral("MacSettings_Security"), {QStringLiteral("Icon_LongPassword")});
}

QString SharingPreferenceViewController::toolbarItemLabel() const {
    return translated("Sharing Profile");
}

// Makes a field that shows the setting and stores it at every keystroke. The stored text is
// trimmed while the field keeps what was typed: " Ann " stays on screen and "Ann" is saved. The
// lambda holds its own copy of the key because it outlives this call.
QLineEdit* SharingPreferenceViewController::settingField(const QString& key, const QString& objectName, bool secret) {
    auto* field = new QLineEdit(UserDefaults::sharedInstance().stringForKey(key), this);
    field->setObjectName(objectName);
    field->setMinimumWidth(320);
    if (secret)
        field->setEchoMode(QLineEdit::Password);
    connect(field, &QLineEdit::textEdited, this,
            [key](const QString& text) { (void)UserDefaults::sharedInstance().setValue(key, text.trimmed()); });
    return field;
}

// Stores the path itself, since setText does not trigger the field's own saving, and does so
// before refreshCards, which reads the book from the settings and not from the field.
void SharingPreferenceViewController::setAddressBookFile(const QString& path) {
    book_->setText(path);
    (void)UserDefaults::sharedInstance().setValue(SharingSettings::addressBookFile, path);
    refreshCards();
}

// Rebuilds the list from the stored book. "None" goes in first and so is current until a card
// matches; a stored id that the book lacks shows as "None" but is not erased.
void SharingPreferenceViewController::refreshCards() {
    ownCard_->clear();
    ownCard_->addItem(translated("None"), QString());
    const QString chosen = UserDefaults::sharedInstance().stringForKey(SharingSettings::ownCardUID);
    for (const VCardBook::Card& card : VCardBook::fromSettings().cards()) {
        // An empty id is the value of "None", so a card without one could not be told apart from
        // it.
        if (card.uid.isEmpty())
            continue;
        // A card without a name is listed by its first address; value(0) gives an empty text when
        // it has none.
        ownCard_->addItem(card.formattedName.isEmpty() ? card.emails.value(0) : card.formattedName, card.uid);
        // The index comes from the list, as skipped cards take no row: with "None" and two cards
        // added, the count is 3 and the newest row is 2.
        if (card.uid == chosen)
            ownCard_->setCurrentIndex(ownCard_->count() - 1);
    }
}
