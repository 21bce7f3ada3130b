/*
 * Sends items to other people as a sealed package and brings received packages back, in two chains
 * of asynchronous steps where the answer to one step starts the next. A send packs, uploads, saves
 * a record and asks for one mail per receiver, with a shared SendState carrying its inputs,
 * progress and mail count along. An import needs the pending id and mail taken from a link; it
 * fetches the record, has a proof of the key checked, downloads and restores, then leaves its
 * result in restored_ and confirmation_. importInCategory or discardImport must follow to use up
 * or drop that result.
 */
#include "sharing/SharingItems.h"

#include "model/categories/CurrentCategoryManager.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Notifications.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"
#include "sharing/MailAddress.h"
#include "sharing/SharingAlerts.h"
#include "sharing/SharingAvailableTimeManager.h"
#include "sharing/SharingLink.h"
#include "sharing/SharingNotifications.h"
#include "sharing/SharingPackager.h"
#include "sharing/SharingPreview.h"
#include "sharing/SharingSettings.h"
#include "store/crypto/CryptoHelper.h"
#include "store/errors/ErrorManagement.h"
#include "store/files/EncFileManagement.h"
#include "store/resources/LocaleManager.h"
#include "store/stores/ContextObject.h"
#include "store/stores/ContextObjectFactory.h"

#include <QDir>
#include <QJsonArray>
#include <QLocale>

// State of one send, shared by its steps.
struct SendState {
    QStringList receivers;
    QList<ItemICPtr> items;
    // Seals the package, yields the verifier and, at security level 0, travels in the record; it
    // is also the object of the success notification.
    QString accessKey;
    // The packager and the record must get the same value: the receiver reads the salt from the
    // record, both to derive the proof and to open the package.
    QString salt;
    QString message;
    SharingItems::Progress progress;
    // Mail calls not yet answered; the answer that brings it to 0 ends the send.
    int pendingMails = 0;
    // Holds the latest failure: when two of three mails fail, the alert shows the error that
    // arrived last.
    QString lastMailError;
    double reported = 0.0;

    // The package writer starts its count again while it compresses; the bar never moves back.
    void report(double fraction) {
        // An equal fraction passes and is handed on again. After 0.08, a count that restarts at
        // 0.01 stays silent until it reaches 0.08 once more.
        if (fraction < reported)
            return;
        reported = fraction;
        if (progress)
            progress(fraction);
    }
};

namespace {

// A static inside a function is built at the first call, so it does not depend on the order in
// which globals of different source files are initialised.
SharedInstance<SharingItems>& shared() {
    static SharedInstance<SharingItems> instance;
    return instance;
}

// Both titles stay string table keys here, because showErrorWithTitle translates them when the
// alert is shown; a text translated beforehand would be looked up a second time.
const QString sendingTitle = QStringLiteral("Error while sharing your items");
const QString importingTitle = QStringLiteral("Unable to import the shared Items");
// Told when the fetched record no longer refers to a file.
const QString goneText =
    QStringLiteral("Items have already been downloaded or were destructed and are not available anymore.");
// Saving and fetching use the same class name. Changing it would make the import ask for shares
// under a name they were not saved with.
const QString recordClass = QStringLiteral("SenderRequest");

QString trimmed(const QString& text) {
    return text.trimmed();
}

} // namespace

// The test of the argument has to come before the move that empties it. A client passed in keeps
// its own configuration, since followSettings then does nothing.
SharingItems::SharingItems(std::shared_ptr<BackendClient> backend, QObject* parent)
    : QObject(parent), followsSettings_(!backend),
      backend_(backend ? std::move(backend) : std::make_shared<BackendClient>(BackendClient::configFromSettings())) {}

SharingItems::~SharingItems() = default;

SharingItems& SharingItems::sharedInstance() {
    return shared().get();
}

void SharingItems::setSharedInstance(std::unique_ptr<SharingItems> instance) {
    shared().set(std::move(instance));
}

// A link that does not parse leaves an earlier pending import untouched, while a share link
// replaces all three fields together, so values of two links are not mixed.
bool SharingItems::setPendingImportFromLink(const QUrl& link) {
    const std::optional<SharingLink> parsed = SharingLink::parse(link);
    if (!parsed)
        return false;
    itemSharedId = parsed->objectId;
    itemSharedMail = parsed->mail;
    // An empty key is stored as nullopt, so a set value means that the link really carried a key.
    itemSharedPIN = parsed->accessKey.isEmpty() ? std::nullopt : std::optional<QString>(parsed->accessKey);
    return true;
}

void SharingItems::followSettings() {
    // Read at the start of every road rather than once: an address typed in the preferences counts at once, and
    // the steps of a road under way stay with the server they began with.
    if (followsSettings_)
        backend_->setConfig(BackendClient::configFromSettings());
}

// Each call takes the settings over again. The later steps of a send or an import therefore use
// backend_ directly; going through here could switch the server between the upload and the record.
BackendClient& SharingItems::backend() {
    followSettings();
    return *backend_;
}

// Forgets the link alone: the kept record, the restored items and their confirmation stay as they
// are.
void SharingItems::clearPendingImport() {
    itemSharedId.reset();
    itemSharedMail.reset();
    itemSharedPIN.reset();
}

// ---- Checks ---------------------------------------------------------------------------------------------------

bool SharingItems::NSStringIsValidEmail(const QString& text) {
    return MailAddress::isValid(text);
}

// One valid and one malformed entry pass here but are refused by checkReceiversMails, so this
// suits a quick test and not the final one before a send. An empty list gives false.
bool SharingItems::checkReceiversMailsWithoutError(const QStringList& receivers) {
    return std::any_of(receivers.begin(), receivers.end(),
                       [](const QString& r) { return NSStringIsValidEmail(trimmed(r)); });
}

std::optional<QStringList> SharingItems::checkReceiversMails(const QStringList& receivers,
                                                             const std::optional<QString>& personnalMail,
                                                             bool withNotify) {
    (void)withNotify;
    // The entries are first sorted into valid and malformed, then at most one alert is shown, in
    // the order sender's address, malformed receivers, no receiver. Blank entries count as
    // neither, so an empty row blocks nothing, but a list of blanks alone ends in the last alert.
    QStringList valid;
    QString invalid;
    for (const QString& receiver : receivers) {
        const QString mail = trimmed(receiver);
        if (NSStringIsValidEmail(mail)) {
            // The comparison is case-sensitive: two spellings that differ in capitals stay two
            // receivers.
            if (!valid.contains(mail))
                valid << mail;
        } else if (!mail.isEmpty()) {
            invalid += (invalid.isEmpty() ? QString() : QStringLiteral(", ")) + mail;
        }
    }
    // Titles are keys of the main string table; messages arrive translated.
    const auto alert = [](const QString& title, const QString& message) {
        SharingAlerts::instance()->showAlert(LocaleManager::translate(title), message, {});
    };
    const QString notValid = LocaleManager::translate(QStringLiteral("The following mails address are not valid"));
    // A missing or empty sender address is accepted; one that is filled in but malformed stops the
    // check, even when the receivers are fine.
    if (personnalMail && !personnalMail->isEmpty() && !NSStringIsValidEmail(trimmed(*personnalMail))) {
        alert(QStringLiteral("Your mail is invalid"), QStringLiteral("%1: %2").arg(notValid, *personnalMail));
        return std::nullopt;
    }
    if (!invalid.isEmpty()) {
        alert(QStringLiteral("Email is incorrect or missing"), QStringLiteral("%1: %2").arg(notValid, invalid));
        return std::nullopt;
    }
    if (valid.isEmpty()) {
        alert(QStringLiteral("Email is incorrect or missing"),
              LocaleManager::translate(QStringLiteral("Please enter at least one valid recipient email address")));
        return std::nullopt;
    }
    return valid;
}

// Three items give "3 items" whatever withTitle says, and an empty list gives "0 items". The flag
// matters for a single item alone.
QString SharingItems::subject(const QString& senderName, const QList<std::optional<QString>>& titles, bool withTitle) {
    QString what;
    if (titles.size() == 1 && !withTitle) {
        what = LocaleManager::translate(QStringLiteral("1 item"));
    } else if (titles.size() == 1) {
        const std::optional<QString>& title = titles.first();
        what = QStringLiteral("\"%1\"").arg(
            title && !title->isEmpty() ? *title : LocaleManager::translate(QStringLiteral("No title")));
    } else {
        what = QStringLiteral("%1 %2").arg(titles.size()).arg(LocaleManager::translate(QStringLiteral("items")));
    }
    // arg() with two arguments fills both places in one pass, so a sender name or title that
    // happens to contain "%2" is kept as text.
    return LocaleManager::translate(QStringLiteral("%1 wants to securely share %2 with you")).arg(senderName, what);
}

QString SharingItems::languageTemplateId(const QStringList& preferredLanguages, const QVariantMap& templates) {
    static const QStringList codes = {
        QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("es"), QStringLiteral("it"),
        QStringLiteral("ja"), QStringLiteral("ko"), QStringLiteral("pt"), QStringLiteral("ru"), QStringLiteral("zh")};
    // Later preferences are not consulted: "nl" followed by "fr" gives the template of "en". An
    // empty list does too, as value(0) then returns an empty string that is no code.
    const QString first = preferredLanguages.value(0);
    const QString code = codes.contains(first) ? first : QStringLiteral("en");
    return templates.value(code).toString();
}

// ---- Alerts ---------------------------------------------------------------------------------------------------

void SharingItems::showErrorWithTitle(const QString& title, const QString& message, bool whileSending,
                                      bool whileImporting) {
    // The signal goes out at once, whereas the notifications below wait for the alert's callback,
    // so listeners of the two run at different moments.
    if (whileSending)
        emit sendFailed();
    // Texts of this service are keys of the main string table; the server's own texts stand for themselves.
    SharingAlerts::instance()->showAlert(
        LocaleManager::translate(title), LocaleManager::translate(message), [whileSending, whileImporting] {
            // The callback holds copies of the two flags and not the service, so it still works if
            // the service is replaced while the alert is open.
            if (whileSending)
                NotificationCenter::defaultCenter().post(SharingNotifications::errorWhileSharingItems);
            if (whileImporting)
                NotificationCenter::defaultCenter().post(SharingNotifications::errorWhileImportingSharingItems);
        });
}

// ---- Send -----------------------------------------------------------------------------------------------------

void SharingItems::sendWithValidMail(const QStringList& validMails, const QList<ItemICPtr>& items,
                                     const QString& accessKey, const QString& customMessage, const Progress& progress) {
    // Shared ownership, because the callbacks of every step capture it; it outlives this call and
    // goes when the last callback is released.
    auto state = std::make_shared<SendState>();
    state->receivers = validMails;
    state->items = items;
    state->accessKey = accessKey;
    state->message = customMessage;
    state->progress = progress;
    // The addresses are taken as already checked, for instance by checkReceiversMails; here the
    // lists are tested for emptiness and nothing else.
    if (items.isEmpty() || validMails.isEmpty()) {
        showErrorWithTitle(sendingTitle, QStringLiteral("There is nothing to share."), true, false);
        return;
    }
    followSettings();
    state->salt = CryptoHelper::getUUID();
    // The answer may arrive after the service is destroyed, for example through setSharedInstance.
    // The QPointer is then null and the chain stops without an alert or a notification.
    QPointer<SharingItems> self(this);
    // Packing takes the first tenth of the bar: a packager progress of 0.5 is reported as 0.05.
    SharingPackager::instance()->prepareSharingForItems(
        items, state->salt, accessKey, [state](double p) { state->report(p / 10.0); },
        [self, state](bool ok, const QByteArray& package) {
            if (!self)
                return;
            // An empty package counts as a failure even when ok is true, so no empty file is
            // uploaded.
            if (!ok || package.isEmpty()) {
                self->showErrorWithTitle(sendingTitle,
                                         QStringLiteral("Unexpected Error while creating an archive of the items"),
                                         true, false);
                return;
            }
            state->report(0.1);
            self->uploadPackage(package, state);
        });
}

// The upload moves the bar from 0.1 to 0.8. The count n is a percentage: 50 gives 0.1 + 0.7 * 50 /
// 100 = 0.45.
void SharingItems::uploadPackage(const QByteArray& package, const std::shared_ptr<SendState>& state) {
    QPointer<SharingItems> self(this);
    backend_->uploadFile(
        QStringLiteral("items.qvis"), package, [state](int n) { state->report(0.1 + 0.7 * n / 100.0); },
        [self, state](const QJsonObject& file, const QString& error) {
            if (!self)
                return;
            // The backend's callbacks tell a failure by a non-empty error text; the file reference
            // is passed on when that text is empty.
            if (!error.isEmpty()) {
                self->showErrorWithTitle(sendingTitle, error, true, false);
                return;
            }
            state->report(0.8);
            // Reported before the record is saved, whose answer then fills the last tenth. The
            // mails come after 1.0, so a full bar does not yet mean that the share succeeded.
            state->report(0.9);
            self->saveRecord(file, state);
        });
}

// The sender's name, mail, period and security level are read here, after the upload, so a change
// made in the preferences while the upload runs still counts for this share.
void SharingItems::saveRecord(const QJsonObject& file, const std::shared_ptr<SendState>& state) {
    const UserDefaults& defaults = UserDefaults::sharedInstance();
    QList<std::optional<QString>> titles;
    // A null item adds an absent title instead of being skipped, so that the number in the subject
    // matches the number of items.
    for (const ItemICPtr& item : state->items)
        titles << (item ? item->title() : std::nullopt);
    const QString senderName = defaults.stringForKey(SharingSettings::profileName);
    const auto period = SharingAvailableTimeManager::sharedInstance().currentSharingAvailableTimeManagerObject();
    // A stored period that is none of the list shares for the default period rather than for an unknown time.
    const qint64 minutes = period ? period->availablePeriod : SharingAvailableTimeManager::defaultMinutes;
    QString periodTitle = period ? period->title : QString();
    // Finds the title belonging to the default period, so that displayLifetime and timeToLive
    // describe the same duration. It stays empty if the list has no such period.
    if (!period)
        for (const auto& p : SharingAvailableTimeManager::sharedInstance().availableValues())
            if (p.availablePeriod == minutes)
                periodTitle = p.title;

    QJsonArray receivers;
    for (const QString& mail : state->receivers)
        receivers.append(mail);
    // An unset level counts as 1, so the key is not added to the record unless level 0 was stored.
    const qint64 security = defaults.integerForKey(SharingSettings::securityLevel, 1);
    // The verifier comes from the same accessProof call that downloadAndRestore makes with the key
    // the receiver types and the salt of this record. The two agree only when key and salt are the
    // same, so both sides must change together. The picture in listOfItems is made without the
    // items as input and so tells nothing about them.
    QJsonObject fields{
        {QStringLiteral("receiversMails"), receivers},
        {QStringLiteral("salt"), state->salt},
        {QStringLiteral("verifier"), BackendClient::accessProof(state->accessKey, state->salt)},
        {QStringLiteral("autoDestruct"), true},
        {QStringLiteral("qvis"), file},
        {QStringLiteral("listOfItems"), QString::fromLatin1(SharingPreview::genericStackJpegBase64())},
        {QStringLiteral("senderMail"), defaults.stringForKey(SharingSettings::profileMail)},
        {QStringLiteral("senderName"), senderName},
        {QStringLiteral("senderMessage"), state->message},
        {QStringLiteral("notifySender"), true},
        {QStringLiteral("subject"),
         subject(senderName, titles, defaults.boolForKey(SharingSettings::titleInSubject, true))},
        {QStringLiteral("security"), security},
        {QStringLiteral("timeToLive"), minutes},
        {QStringLiteral("displayLifetime"), periodTitle},
        {QStringLiteral("language"), languageTemplateId(QLocale::system().uiLanguages(),
                                                        defaults.dictionaryForKey(SharingSettings::mailTemplates))},
    };
    // At level 0 the mail shows the key: the server, which writes the mail, gets it for that and forgets it after.
    if (security == 0)
        fields.insert(QStringLiteral("accessKey"), state->accessKey);
    QPointer<SharingItems> self(this);
    backend_->saveRecord(recordClass, fields, [self, state](const QJsonObject& answer, const QString& error) {
        if (!self)
            return;
        if (!error.isEmpty()) {
            self->showErrorWithTitle(sendingTitle, error, true, false);
            return;
        }
        state->report(1.0);
        // The object id names the new record in the mail calls, and the sender token accompanies
        // each of them.
        self->announce(answer.value(QStringLiteral("objectId")).toString(),
                       answer.value(QStringLiteral("senderToken")).toString(), state);
    });
}

// The calls do not wait for one another and may be answered in any order. With three receivers the
// count goes 3, 2, 1, 0, and the answer reaching 0 decides the outcome for all. Mails already sent
// are not taken back when another one fails.
void SharingItems::announce(const QString& objectId, const QString& senderToken,
                            const std::shared_ptr<SendState>& state) {
    // Set in full before the loop: if it were counted up call by call, an early answer could bring
    // it to 0 while mails are still to be requested.
    state->pendingMails = int(state->receivers.size());
    QPointer<SharingItems> self(this);
    for (const QString& mail : state->receivers) {
        backend_->callFunction(
            QStringLiteral("sendMailsToReceivers"),
            {{QStringLiteral("mail"), mail}, {QStringLiteral("objectID"), objectId}},
            [self, state](const QJsonValue&, const QString& error) {
                // Noted before the countdown, so that a failure in the very last answer is still
                // seen by the check below.
                if (!error.isEmpty())
                    state->lastMailError = error;
                // The decrement stands first in the condition and so runs for each answer, whether
                // or not the service still exists.
                if (--state->pendingMails > 0 || !self)
                    return;
                // Only a share whose every mail went out is a success.
                if (!state->lastMailError.isEmpty())
                    self->showErrorWithTitle(sendingTitle, state->lastMailError, true, false);
                else
                    NotificationCenter::defaultCenter().post(SharingNotifications::itemsSuccessfullyShared,
                                                             state->accessKey);
            },
            senderToken);
    }
}

// ---- Import ---------------------------------------------------------------------------------------------------

void SharingItems::importFailed(const QString& message) {
    // Marked as importing and not sending: sendFailed stays silent, and closing the alert posts
    // errorWhileImportingSharingItems.
    showErrorWithTitle(importingTitle, message, false, true);
}

// First half of the import. The record has to be fetched before the key can be checked, because
// the proof needs the salt stored in it.
void SharingItems::importItemWithPassword(const QString& accessKey, const Progress& progress) {
    if (!itemSharedId || !itemSharedMail) {
        importFailed(QStringLiteral("Open the link of the mail you received to import the shared items."));
        return;
    }
    // Copied, since the pending fields are public and another link may replace them before the
    // answers arrive; this import then goes on with the share it began with.
    const QString objectId = *itemSharedId;
    const QString mail = *itemSharedMail;
    // A new import forgets what an earlier one restored and never saved.
    restored_.clear();
    confirmation_.reset();
    followSettings();
    QPointer<SharingItems> self(this);
    backend_->fetchRecord(recordClass, objectId, mail,
                          [self, objectId, mail, accessKey, progress](const QJsonObject& record, const QString& error) {
                              if (!self)
                                  return;
                              if (!error.isEmpty()) {
                                  self->importFailed(error);
                                  return;
                              }
                              // Must be set before downloadAndRestore, which reads the salt, the
                              // creation time and the lifetime from it.
                              self->keptSenderRequestObject = record;
                              const QJsonObject file = record.value(QStringLiteral("qvis")).toObject();
                              // A missing or null entry turns into an empty object, whose type is
                              // not "File", so a share without its file ends here before any key
                              // is checked.
                              if (file.value(QStringLiteral("__type")).toString() != QLatin1String("File")) {
                                  self->importFailed(goneText);
                                  return;
                              }
                              self->downloadAndRestore(objectId, mail, accessKey, progress);
                          });
}

void SharingItems::downloadAndRestore(const QString& objectId, const QString& mail, const QString& accessKey,
                                      const Progress& progress) {
    // Taken into a local now, because the answer to the validity check replaces
    // keptSenderRequestObject below, and the package must be opened with the salt the proof was
    // made from.
    const QString salt = keptSenderRequestObject.value(QStringLiteral("salt")).toString();
    // The key itself never leaves this computer: the server is shown a proof derived from it and the salt.
    const QString proof = BackendClient::accessProof(accessKey, salt);
    // The two time values go back exactly as the server delivered them, without a conversion that
    // could alter them.
    const QJsonObject validity{
        {QStringLiteral("objectID"), objectId},
        {QStringLiteral("mail"), mail},
        {QStringLiteral("createdAt"), keptSenderRequestObject.value(QStringLiteral("createdAt"))},
        {QStringLiteral("timeToLive"), keptSenderRequestObject.value(QStringLiteral("timeToLive"))}};
    // Holds its own copy of the callback, as the steps outlive this call. Unlike SendState::report
    // it passes lower values on as well.
    const auto report = [progress](double p) {
        if (progress)
            progress(p);
    };
    QPointer<SharingItems> self(this);
    // The server judges whether the share may still be read and whether the key is right; the answer is awaited
    // without blocking.
    const auto validated = [=](const QJsonValue& answer, const QString& error) {
        // Members must be reached through self in these lambdas: naming one directly would make
        // [=] capture this, which the check does not protect.
        if (!self)
            return;
        const QJsonValue triesLeft = answer.toObject().value(QStringLiteral("triesLeft"));
        // A refused key is recognised by an error together with a numeric triesLeft, where 0
        // counts as a number too. An error without it is an ordinary failure and ends in the alert
        // below.
        if (!error.isEmpty() && triesLeft.isDouble()) {
            // A wrong key: the sheet asks again and can tell how many tries the share allows before it is gone.
            NotificationCenter::defaultCenter().post(SharingNotifications::wrongPasswordSharingItems,
                                                     triesLeft.toInt());
            return;
        }
        if (!error.isEmpty()) {
            self->importFailed(error);
            return;
        }
        // The checked answer takes the place of the record fetched earlier, and the file to
        // download is read from it.
        self->keptSenderRequestObject = answer.toObject();
        const QJsonObject record = self->keptSenderRequestObject;
        // The download fills the bar up to 0.9 and the restore the rest: 50 percent downloaded
        // gives 0.45, and a restore progress of 0.5 gives 0.95.
        self->backend_->downloadFile(
            record.value(QStringLiteral("qvis")).toObject(), objectId, mail, proof,
            [report](int n) { report(0.9 * n / 100.0); },
            [=](const QByteArray& package, const QString& downloadError) {
                if (!self)
                    return;
                if (!downloadError.isEmpty()) {
                    self->importFailed(downloadError);
                    return;
                }
                SharingPackager::instance()->restoreSharingFromData(
                    package, salt, accessKey, [report](double p) { report(0.9 + 0.1 * p); },
                    [=](bool ok, const QList<ItemICPtr>& items) {
                        if (!self)
                            return;
                        if (!ok) {
                            // The server accepted the proof but the package could not be restored.
                            // The notification carries no number here, which tells listeners that
                            // no count of tries came with it.
                            NotificationCenter::defaultCenter().post(SharingNotifications::wrongPasswordSharingItems);
                            return;
                        }
                        // The items and the confirmation are both stored before the notification
                        // goes out, since a listener may call importInCategory straight from it.
                        self->restored_ = items;
                        // The share is not spent here: the server is told of the import once the items are saved
                        // in the receiver's safe, so a cancelled or failed insertion leaves the link importable.
                        self->confirmation_ = Confirmation{objectId, mail, proof};
                        NotificationCenter::defaultCenter().post(
                            SharingNotifications::sharingItemsSuccessfullyImported);
                    });
            });
    };
    // The empty argument stands where announce passes the sender's token; a receiver has none and
    // presents the proof instead.
    backend_->callFunction(QStringLiteral("isReceiverValid"), validity, validated, {}, proof);
}

// ---- Insertion ------------------------------------------------------------------------------------------------

void SharingItems::importInCategory(const CatICPtr& category, const Saved& done) {
    // A copy, because discardImport or a new import may clear restored_ while the category is
    // still taking the items in.
    const QList<ItemICPtr> items = restored_;
    // Moved out of the member, so a second call finds nothing to confirm. After a failed insertion
    // it is gone as well, and a new import has to supply another.
    const std::optional<Confirmation> confirmation = std::exchange(confirmation_, std::nullopt);
    QPointer<SharingItems> self(this);
    // Runs for both outcomes: tell a failure, clean up, select the category, then confirm a
    // success. It works on captured copies, so the cleanup is done even when the service no longer
    // exists.
    const auto finish = [self, category, confirmation, done](bool success) {
        if (!success)
            ErrorManagement::displayCriticalErrorMessage(QStringLiteral("%1. %2").arg(
                LocaleManager::translate(QStringLiteral("failed to insert items in %1"))
                    .arg(category ? category->localizedName().value_or(QString()) : QString()),
                LocaleManager::translate(
                    QStringLiteral("The share can be imported again from the link of the mail you received."))));
        // The backup directory and the import context are given up on success and failure alike,
        // so a retry has to begin with importItemWithPassword.
        EncFileManagement::sharedInstance().removeFileWithErrorManagementAtPath(EncFileManagement::dirRestoreBackup());
        NotificationCenter::defaultCenter().post(Notifications::REFRESH_DB);
        if (const ContextObjectPtr importStore = ContextObjectFactory::fileContextImportBackup())
            importStore->releaseMoc();
        if (category)
            CurrentCategoryManager::sharedInstance().setCurrentCategoryIC(category);
        if (self) {
            self->restored_.clear();
            self->clearPendingImport();
        }
        // Without a confirmation or a service the server is not called, yet done still learns the
        // true result, which may be a success.
        if (!success || !confirmation || !self) {
            if (done)
                done(success);
            return;
        }
        // Every item is in the safe: only now does the share count as imported by this receiver (the last one's
        // import destroys it). The server's answer changes nothing here: without it the share stays readable
        // until it expires.
        self->backend_->callFunction(
            QStringLiteral("confirmImport"),
            {{QStringLiteral("objectID"), confirmation->objectId}, {QStringLiteral("mail"), confirmation->mail}},
            [done](const QJsonValue&, const QString& error) {
                if (!error.isEmpty())
                    QV_WARN(QStringLiteral("the import was not confirmed: %1").arg(error));
                // On this path done waits for the server's answer, so it can run noticeably later
                // than the insertion; it reports true because the items are saved.
                if (done)
                    done(true);
            },
            {}, confirmation->proof);
    };
    // A missing category or an empty restore takes the same failure path, cleanup included. The
    // test must come before the call through the category pointer.
    if (!category || items.isEmpty()) {
        finish(false);
        return;
    }
    category->importItems(items, false, finish);
}

// The pending id and mail stay set, so importItemWithPassword can run again without the link being
// opened anew.
void SharingItems::discardImport() {
    restored_.clear();
    confirmation_.reset();
    if (const ContextObjectPtr importStore = ContextObjectFactory::fileContextImportBackup())
        importStore->releaseMoc();
    EncFileManagement::sharedInstance().removeFileWithErrorManagementAtPath(EncFileManagement::dirRestoreBackup());
}
