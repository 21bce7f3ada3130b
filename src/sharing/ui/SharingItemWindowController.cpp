/*
 * Runs the sheet that sends items to other people, on two pages of one stack: a form, and a page
 * that shows the access key. Share stores the sender's details, has SharingItems check the
 * receivers, makes a key and hands everything over; the outcome comes back later, as a
 * notification for success or the sendFailed signal for failure. realPassword_ ties the steps
 * together: empty while the form can be sent, filled once a send begins, emptied again if it
 * fails. The app-wide batch flag is up during the send and comes down with success, failure or the
 * end of the sheet, whose closing work finishOnce does a single time.
 */
#include "sharing/ui/SharingItemWindowController.h"

#include "backup/ui/BackupSheetKit.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"
#include "sharing/SharingAccessKey.h"
#include "sharing/SharingAvailableTimeManager.h"
#include "sharing/SharingItems.h"
#include "sharing/SharingNotifications.h"
#include "sharing/SharingProfile.h"
#include "sharing/SharingSettings.h"
#include "shell/logic/PasteBaordManager.h"
#include "shell/logic/WindowManager.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCompleter>
#include <QDesktopServices>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStringListModel>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using BackupSheetKit::translated;

namespace {

// Splits at commas and trims nothing: "a, b" gives "a" and " b", and an empty text gives one empty
// part, so the receiver checks get the parts just as they were typed.
QStringList receiverParts(const QString& text) {
    return text.split(QLatin1Char(','));
}

} // namespace

SharingItemWindowController::SharingItemWindowController(const QList<ItemICPtr>& items, const VCardBook& book,
                                                         QWidget* parent)
    : QDialog(parent), items_(items), book_(book) {
    setObjectName(QStringLiteral("SharingItemWindowController"));
    setWindowTitle(translated("Share Items"));
    // Comes before buildEditStep, which reads the sender's name and address from the settings
    // while it builds the page; values filled in later would not reach the fields.
    SharingProfile::fillMissingDefaults(book_);
    steps_ = new QStackedWidget(this);
    // A stack shows the first page it is given, so the form has to be added before the key page.
    steps_->addWidget(buildEditStep());
    steps_->addWidget(buildResultStep());
    BackupSheetKit::sheetLayout(this)->addWidget(steps_);
    setFixedWidth(560);

    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The observers are kept in observers_, which successInExport and finishOnce empty once the
    // sheet has no more use for these notifications.
    observers_.push_back(center.addObserver(
        SharingNotifications::itemsSuccessfullyShared, [this](const Notification&) { successInExport(); }, {}, this));
    // A send that failed keeps the sheet with what was typed (see sendEndedWithError); the alert's OK only gives
    // the receivers back the focus.
    observers_.push_back(center.addObserver(
        SharingNotifications::errorWhileSharingItems, [this](const Notification&) { receivers_->setFocus(); }, {},
        this));
    // However the sheet ends (Cancel, Done, a close from outside), the item list lets go of its selection.
    connect(this, &QDialog::finished, this, &SharingItemWindowController::finishOnce);
    // No text change has been signalled yet, so the Share button gets its first state here.
    checkAndSetSendAvailability();
}

SharingItemWindowController::~SharingItemWindowController() = default;

// Builds the form and connects its controls. The name, the address and the key choice are read
// from the settings here and written back in nextClicked; the period is handed on as soon as it is
// picked.
QWidget* SharingItemWindowController::buildEditStep() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("shareEditView"));
    UserDefaults& defaults = UserDefaults::sharedInstance();

    auto* title = BackupSheetKit::titleLabel(translated("Share Items"), page);
    const int count = int(items_.size());
    // The singular is used below two: 0 and 1 take "item", 2 and more take "items".
    subtitle_ = BackupSheetKit::textLabel(
        QStringLiteral("%1 %2 %3.")
            .arg(translated("You are sending"),
                 QStringLiteral("%1 %2").arg(count).arg(count < 2 ? translated("item") : translated("items")),
                 translated("securely")),
        QStringLiteral("subtitleLabel"), page);

    receivers_ = new QLineEdit(page);
    receivers_->setObjectName(QStringLiteral("receiversMails"));
    receivers_->setPlaceholderText(QStringLiteral("%1 %2").arg(translated("Recipient(s)"), translated("Email(s)")));
    auto* completer = new QCompleter(new QStringListModel(book_.contactMails(), receivers_), receivers_);
    // Matching respects case: typing "An" does not offer an address that begins with "an".
    completer->setCaseSensitivity(Qt::CaseSensitive);
    receivers_->setCompleter(completer);
    // The slot uses next_, which is made further down, so the receivers' text must not be set
    // before that button exists.
    connect(receivers_, &QLineEdit::textChanged, this, &SharingItemWindowController::checkAndSetSendAvailability);
    contacts_ = new QToolButton(page);
    contacts_->setObjectName(QStringLiteral("contactsButton"));
    contacts_->setText(translated("Contacts"));
    contacts_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(contacts_);
    // One entry for each address: a card with two addresses gives two entries, a card without any
    // gives none.
    for (const VCardBook::Card& card : book_.cards()) {
        for (const QString& mail : card.emails) {
            const QString name =
                card.formattedName.isEmpty() ? mail : QStringLiteral("%1 <%2>").arg(card.formattedName, mail);
            // The address is captured by value because the loop variable is gone by the time an
            // entry is chosen. Going through addContacts joins the pick to what is already typed
            // instead of replacing it.
            menu->addAction(name, this, [this, mail] { addContacts({mail}); });
        }
    }
    // Also reached when there are cards but none of them has an address. The entry is disabled
    // since it only explains why there is nothing to pick.
    if (menu->isEmpty()) {
        QAction* none = menu->addAction(translated("No address book is set in the Sharing preferences."));
        none->setEnabled(false);
    }
    contacts_->setMenu(menu);
    auto* toRow = new QHBoxLayout;
    toRow->addWidget(receivers_, 1);
    toRow->addWidget(contacts_);

    senderName_ = new QLineEdit(defaults.stringForKey(SharingSettings::profileName), page);
    senderName_->setObjectName(QStringLiteral("senderName"));
    senderName_->setPlaceholderText(
        QStringLiteral("%1 %2").arg(translated("Your name"), translated("(as it will appear in the email)")));
    personnalMail_ = new QLineEdit(defaults.stringForKey(SharingSettings::profileMail), page);
    personnalMail_->setObjectName(QStringLiteral("personnalMail"));
    personnalMail_->setPlaceholderText(translated("Your email address"));
    auto* fromRow = new QHBoxLayout;
    fromRow->addWidget(senderName_, 1);
    fromRow->addWidget(personnalMail_, 1);

    message_ = new QPlainTextEdit(page);
    message_->setObjectName(QStringLiteral("customMessage"));
    message_->setFixedHeight(90);

    period_ = new QComboBox(page);
    period_->setObjectName(QStringLiteral("availablePeriod"));
    SharingAvailableTimeManager& periods = SharingAvailableTimeManager::sharedInstance();
    const auto current = periods.currentSharingAvailableTimeManagerObject();
    // The entries keep the order of availableValues, because the handler below finds the picked
    // period by its index in that list.
    for (const SharingAvailableTimeManagerObject& period : periods.availableValues()) {
        period_->addItem(period.title, period.availablePeriod);
        // Without a current period the entry equal to defaultMinutes is selected. If nothing
        // matches, the box stays on its first entry, which a combo box selects by itself when it
        // is added.
        if (current && current->availablePeriod == period.availablePeriod)
            period_->setCurrentIndex(period_->count() - 1);
        else if (!current && period.availablePeriod == SharingAvailableTimeManager::defaultMinutes)
            period_->setCurrentIndex(period_->count() - 1);
    }
    // activated fires for the user's choice and not for setCurrentIndex, so preselecting an entry
    // stores nothing. A pick goes to the manager at once and stays there even if the sheet is
    // cancelled; the send call in nextClicked is not given the period.
    connect(period_, &QComboBox::activated, this, [this](int index) {
        const QList<SharingAvailableTimeManagerObject> values =
            SharingAvailableTimeManager::sharedInstance().availableValues();
        // The list is fetched anew at each pick, so the index is checked against its present size.
        if (index >= 0 && index < values.size())
            (void)SharingAvailableTimeManager::sharedInstance().setCurrentSharingAvailableTimeManagerObject(
                values.at(index));
    });

    keyInMail_ = new QRadioButton(translated("Send the access key in the mail"), page);
    keyInMail_->setObjectName(QStringLiteral("securityLevel0"));
    keyApart_ = new QRadioButton(translated("I will give the access key myself (safer)"), page);
    keyApart_->setObjectName(QStringLiteral("securityLevel1"));
    // The ids equal the stored securityLevel values: 0 puts the key in the mail, 1 leaves it to
    // the sender. A missing setting reads as 1, and a number other than 0 checks the second button
    // too.
    auto* group = new QButtonGroup(page);
    group->addButton(keyInMail_, 0);
    group->addButton(keyApart_, 1);
    (defaults.value(SharingSettings::securityLevel, 1).toInt() == 0 ? keyInMail_ : keyApart_)->setChecked(true);
    auto* levels = new QVBoxLayout;
    levels->setSpacing(4);
    levels->addWidget(keyInMail_);
    levels->addWidget(keyApart_);

    auto* form = BackupSheetKit::formLayout();
    form->addRow(translated("to") + QLatin1Char(':'), toRow);
    form->addRow(translated("from") + QLatin1Char(':'), fromRow);
    form->addRow(translated("Personal message") + QLatin1Char(':'), message_);
    form->addRow(translated("Available for") + QLatin1Char(':'), period_);
    form->addRow(translated("Access key") + QLatin1Char(':'), levels);

    auto* options = new QPushButton(translated("Sharing Preferences…"), page);
    options->setObjectName(QStringLiteral("showOptions"));
    options->setFlat(true);
    // Push buttons in a dialog are auto-default, so with the focus on this one Return would press
    // it; switching that off leaves Return to Share.
    options->setAutoDefault(false);
    connect(options, &QPushButton::clicked, this, [] {
        NotificationCenter::defaultCenter().post(Notifications::showPreferences, QStringLiteral("Sharing"));
    });

    progress_ = BackupSheetKit::progressBar(QStringLiteral("currentProgressBar"), page);
    cancel_ = BackupSheetKit::button(translated("Cancel"), QStringLiteral("cancel"), page);
    next_ = BackupSheetKit::button(translated("Share"), QStringLiteral("next"), page);
    next_->setDefault(true);
    connect(cancel_, &QPushButton::clicked, this, &SharingItemWindowController::cancelClicked);
    connect(next_, &QPushButton::clicked, this, &SharingItemWindowController::nextClicked);
    QHBoxLayout* buttons = BackupSheetKit::buttonRow(cancel_, next_);
    buttons->insertWidget(0, options);

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(title);
    layout->addWidget(subtitle_);
    layout->addLayout(form);
    layout->addWidget(progress_);
    layout->addLayout(buttons);
    return page;
}

// Builds the page that shows the key. The key label stays empty until showSentKey fills it, and
// sendEndedWithError relies on that to tell a send still running from one that has succeeded.
QWidget* SharingItemWindowController::buildResultStep() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("sharePasswordView"));
    auto* title = BackupSheetKit::titleLabel(translated("Items Shared"), page);
    auto* sent = BackupSheetKit::textLabel(
        translated("Your encrypted data has been sent.\nPlease provide this access key to the recipient(s):"),
        QStringLiteral("sentMessage"), page);
    password_ = new QLabel(page);
    password_->setObjectName(QStringLiteral("password"));
    password_->setAlignment(Qt::AlignCenter);
    password_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont big = password_->font();
    // The size is relative to the label's own font: 13 points become 27.
    big.setPointSizeF(big.pointSizeF() + 14);
    big.setBold(true);
    password_->setFont(big);
    auto* byMail = BackupSheetKit::button(translated("Send by Mail…"), QStringLiteral("sendByMail"), page);
    auto* copy = BackupSheetKit::button(translated("Copy"), QStringLiteral("copyToClipboard"), page);
    auto* done = BackupSheetKit::button(translated("Done"), QStringLiteral("done"), page);
    done->setDefault(true);
    connect(byMail, &QPushButton::clicked, this, &SharingItemWindowController::sendByMail);
    connect(copy, &QPushButton::clicked, this, &SharingItemWindowController::copyToClipboard);
    connect(done, &QPushButton::clicked, this, &SharingItemWindowController::doneClicked);
    auto* row = new QHBoxLayout;
    row->addWidget(byMail);
    row->addWidget(copy);
    row->addStretch(1);
    row->addWidget(done);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(title);
    layout->addWidget(sent);
    layout->addWidget(password_);
    layout->addStretch(1);
    layout->addLayout(row);
    return page;
}

// The address book is read once, when the sheet is made, and the menu and the completer are filled
// from it then; a change in the settings shows up in the next sheet.
bool SharingItemWindowController::showSheet(const QList<ItemICPtr>& items) {
    return BackupSheetKit::showSheet(new SharingItemWindowController(items, VCardBook::fromSettings()));
}

// Share is available only while no key exists, that is before a send or after a failed one, and
// while the receivers pass the check. It runs at every change of the receivers' text; the check
// that also takes the sender's address waits for nextClicked.
void SharingItemWindowController::checkAndSetSendAvailability() {
    next_->setEnabled(realPassword_.isEmpty() &&
                      SharingItems::checkReceiversMailsWithoutError(receiverParts(receivers_->text())));
}

// Replacing the text fires textChanged, which brings the Share button up to date.
void SharingItemWindowController::addContacts(const QStringList& picked) {
    receivers_->setText(SharingProfile::addContacts(receivers_->text(), picked));
}

// Locks the form during a send and opens it again after a failure. Share is not in the list
// because its state afterwards depends on the receivers, so checkAndSetSendAvailability decides
// it.
void SharingItemWindowController::setBusy(bool busy) {
    const QList<QWidget*> controls{receivers_, contacts_,  senderName_, personnalMail_, message_,
                                   period_,    keyInMail_, keyApart_,   cancel_};
    for (QWidget* control : controls)
        control->setEnabled(!busy);
    if (busy) {
        next_->setEnabled(false);
        if (focusWidget())
            focusWidget()->clearFocus();
        BackupSheetKit::setProgress(progress_, 0);
    } else {
        progress_->setVisible(false);
        checkAndSetSendAvailability();
    }
    // cancelClicked reads this flag to tell whether a send is running.
    WindowManager::sharedInstance().setIsAppInBatch(busy);
}

// Starts a send. It can be called without the button, so it repeats the button's conditions: a
// second call during a send, or one with unfit receivers, does nothing.
void SharingItemWindowController::nextClicked() {
    if (!realPassword_.isEmpty() || !next_->isEnabled())
        return;
    // Stored before the receivers are checked, so the name, address and key choice are remembered
    // even when the check refuses the send.
    UserDefaults& defaults = UserDefaults::sharedInstance();
    (void)defaults.setValue(SharingSettings::profileName, senderName_->text().trimmed());
    (void)defaults.setValue(SharingSettings::profileMail, personnalMail_->text().trimmed());
    (void)defaults.setValue(SharingSettings::securityLevel, keyInMail_->isChecked() ? 0 : 1);
    const std::optional<QStringList> valid = SharingItems::checkReceiversMails(
        receiverParts(receivers_->text()), personnalMail_->text(), defaults.boolForKey(SharingSettings::notifyMe));
    if (!valid)
        return; // the check said what is wrong; the sheet stays as it is
    // Kept for sendByMail, which writes to these checked receivers and not to the text of the
    // field.
    validMail_ = *valid;
    // The key has to be set before the send starts: with an empty one sendEndedWithError would
    // ignore a failure and cancelClicked would let the sheet close in the middle of the send.
    realPassword_ = SharingAccessKey::generate();
    setBusy(true);
    // Progress may still be reported after the sheet is deleted; the pointer is null by then and
    // the report is dropped.
    QPointer<SharingItemWindowController> self(this);
    // Each new try after a failure passes here again, and without UniqueConnection the slot would
    // be connected once more each time. Connecting before the send also catches a failure that is
    // reported at once.
    connect(&SharingItems::sharedInstance(), &SharingItems::sendFailed, this,
            &SharingItemWindowController::sendEndedWithError, Qt::UniqueConnection);
    SharingItems::sharedInstance().sendWithValidMail(validMail_, items_, realPassword_, message_->toPlainText(),
                                                     [self](double fraction) {
                                                         if (self)
                                                             BackupSheetKit::setProgress(self->progress_, fraction);
                                                     });
}

// Two cases are ignored: an empty key means that this sheet has no send under way, and a filled
// key label means that its share has already gone out.
void SharingItemWindowController::sendEndedWithError() {
    // Nothing was shared: the sheet stays as it was typed, ready for another try with a new key, and the busy
    // flag goes at once so that the alert does not hold the lock off.
    if (realPassword_.isEmpty() || !password_->text().isEmpty())
        return;
    // The key goes first, because setBusy(false) works out the state of Share and would leave it
    // disabled while a key is set.
    realPassword_.clear();
    setBusy(false);
}

// Ends the send in one of two ways: with the key in the mail a message is shown and the sheet
// closes after it, otherwise the sheet stays and turns to the key page.
void SharingItemWindowController::successInExport() {
    observers_.clear();
    progress_->setVisible(false);
    // The radio buttons have been disabled since the send began, so this is still the choice that
    // nextClicked stored.
    if (keyInMail_->isChecked()) {
        WindowManager::sharedInstance().setIsAppInBatch(false);
        BackupSheetKit::inform(translated("Secured Sharing"), translated("Items successfully shared"), this,
                               [this] { endSheet(); });
        return;
    }
    showSentKey(realPassword_);
}

// Takes the key as an argument and stores it, so that copying and mailing work on the same key
// that the page shows. The label gets the display form, while realPassword_ keeps the plain one.
void SharingItemWindowController::showSentKey(const QString& key) {
    realPassword_ = key;
    password_->setText(SharingAccessKey::display(key));
    // The sheet takes the height of the key page alone: the edit page, done with, leaves the stack (a stack is
    // as tall as its tallest page, whatever it shows).
    QWidget* keyPage = password_->parentWidget();
    // With the form at 0 and the key page at 1, one pass removes the form. A second call finds a
    // single page and removes nothing.
    while (steps_->count() > 1) {
        QWidget* page = steps_->widget(0) == keyPage ? steps_->widget(1) : steps_->widget(0);
        // Taking a page out of the stack does not delete it, so receivers_, progress_ and the
        // other pointers into the form stay valid. It is still a child widget, hence the hide.
        steps_->removeWidget(page);
        page->hide();
    }
    steps_->setCurrentWidget(keyPage);
    WindowManager::sharedInstance().setIsAppInBatch(false);
    adjustSize();
}

// Copies the plain key, not its display form, and then tells how long the clipboard keeps it
// according to the current clipboard option.
void SharingItemWindowController::copyToClipboard() {
    PasteBaordManager::sharedInstance().setContentIntoPasteBoard(realPassword_);
    const std::optional<PasteBoardManagerItemIOS> option = PasteBaordManager::currentPasteBoardItemIOS();
    // The title is compared in its untranslated form and translated only for the message. Titles
    // other than the two named below are put at the end of the general sentence.
    const QString title = option ? option->title : QString();
    QString message;
    if (title == QLatin1String("Immediately"))
        message = translated("Password copy to clipboard until you leave quiVern!");
    else if (title == QLatin1String("Never"))
        message = translated("Password copy to clipboard for forever");
    else
        message = QStringLiteral("%1 %2").arg(translated("Password copy to clipboard for"), translated(title.toUtf8()));
    BackupSheetKit::inform(translated("Copy successfully completed!"), message, this);
}

// Opens a mail to the receivers of the last send. The sheet stays open whether or not that works,
// so the key can still be copied. validMail_ is filled in nextClicked alone; a key shown without a
// send has no receivers here.
void SharingItemWindowController::sendByMail() {
    if (!QDesktopServices::openUrl(QUrl(SharingProfile::keyMailtoUrl(validMail_, realPassword_))))
        BackupSheetKit::tell(translated("Error"), translated("No mail program could be opened."), this);
}

void SharingItemWindowController::doneClicked() {
    endSheet();
}

// Neither test is enough alone: the flag belongs to the whole app and may be up for other work,
// and the key stays set after a successful send. Before a send or after a failed one the key is
// empty and the sheet closes.
void SharingItemWindowController::cancelClicked() {
    if (WindowManager::sharedInstance().isAppInBatch() && !realPassword_.isEmpty())
        return; // the share is being sent
    endSheet();
}

// Runs from endSheet and again from the dialog's finished signal; ended_ lets only the first call
// through, so finishSharingItems is posted once.
void SharingItemWindowController::finishOnce() {
    if (ended_)
        return;
    // Set before the notification is posted, so that an observer that closes the sheet in turn
    // does not start this again.
    ended_ = true;
    observers_.clear();
    WindowManager::sharedInstance().setIsAppInBatch(false);
    NotificationCenter::defaultCenter().post(Notifications::finishSharingItems);
}

// The closing work comes first, so the batch flag is down and the observers are gone before the
// window manager is asked to close the sheet.
void SharingItemWindowController::endSheet() {
    finishOnce();
    WindowManager::sharedInstance().closeSheet();
}
