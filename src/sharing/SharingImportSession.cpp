/*
 * Drives an import step by step: look the share up, take the key, download and open the package,
 * then move the items into a category. The user's actions check the current step first, so a call
 * at the wrong moment does nothing. `importItemWithPassword` reports its outcome through
 * notifications, which `observe` routes to `restored`, `keyRefused` or a failed end, whereas the
 * look-up and the final insertion answer through callbacks. The pending share lives in the
 * `SharingItems` singleton, which this session reads and clears.
 */
#include "sharing/SharingImportSession.h"

#include "platform/UserDefaults.h"
#include "sharing/SharingItems.h"
#include "sharing/SharingNotifications.h"
#include "sharing/SharingSettings.h"
#include "store/files/EncFileManagement.h"
#include "store/resources/LocaleManager.h"
#include "store/stores/ContextManagement.h"

#include <QJsonObject>
#include <QPointer>

namespace {

QString localized(const char* text) {
    return LocaleManager::translate(QString::fromUtf8(text));
}

const char* const unreachableText =
    ("Sorry, we were unable to download the information. Please check your internet connectivity.");
const char* const goneText = ("For security reasons, the data you are trying to access is no longer available");

} // namespace

SharingImportSession::SharingImportSession(QObject* parent) : QObject(parent) {
    // The categories are read once, here, so the indexes handed out stay valid for the life of the
    // session.
    refreshCategories();
}

SharingImportSession::~SharingImportSession() = default;

// Listeners read the texts when `changed` arrives, so callers set the error, title and key fields
// before they call this. The signal is sent even when the step stays the same.
void SharingImportSession::setStep(Step step) {
    step_ = step;
    emit changed();
}

void SharingImportSession::start() {
    SharingItems& sharing = SharingItems::sharedInstance();
    error_.clear();
    setStep(Step::Loading);
    if (!sharing.itemSharedId || !sharing.itemSharedMail) {
        error_ = localized("Open the link of the mail you received to import the shared items.");
        setStep(Step::Gone);
        return;
    }
    if (!sharing.backend().isConfigured()) {
        error_ = localized("No sharing server is set. Enter its address in the Sharing preferences.");
        setStep(Step::Gone);
        return;
    }
    // Each look-up gets its own number. If a retry raises it from 1 to 2, a late answer to look-up
    // 1 no longer matches and is dropped.
    const int lookup = ++lookup_;
    // The request belongs to the shared backend client and can outlive this session, so the
    // callback holds a pointer that turns null when the session is deleted.
    QPointer<SharingImportSession> self(this);
    sharing.backend().fetchRecord(QStringLiteral("SenderRequest"), *sharing.itemSharedId, *sharing.itemSharedMail,
                                  [self, lookup](const QJsonObject& record, const QString& error) {
                                      if (!self || lookup != self->lookup_ || self->step_ != Step::Loading)
                                          return;
                                      if (!error.isEmpty()) {
                                          // The server answered: the share is unknown, not for this address, or gone.
                                          // No answer: try again.
                                          const bool answered = !record.isEmpty();
                                          self->error_ = answered ? error : localized(unreachableText);
                                          self->setStep(answered ? Step::Gone : Step::FetchFailed);
                                          return;
                                      }
                                      self->showShare(record);
                                  });
}

void SharingImportSession::showShare(const QJsonObject& record) {
    // A missing or differently shaped "qvis" gives an empty type at some point of this chain and
    // so ends in Gone as well, before a key is asked for.
    if (record.value(QStringLiteral("qvis")).toObject().value(QStringLiteral("__type")).toString() !=
        QLatin1String("File")) {
        error_ = localized(goneText);
        setStep(Step::Gone);
        return;
    }
    const QString sender = record.value(QStringLiteral("senderName")).toString().trimmed();
    title_ = QStringLiteral("%1 %2").arg(sender, localized("shared securely some information with you."));
    security_ =
        record.value(QStringLiteral("security")).toInt() != 0
            ? QStringLiteral("%1 %2").arg(sender, localized("will communicate the access key verbally or via SMS."))
            : QString();
    const std::optional<QString> pin = SharingItems::sharedInstance().itemSharedPIN;
    // The entry is emptied before the link's key goes in, so digits from an earlier look-up cannot
    // mix with it. A link without a key, or with one the entry does not take, leaves the flag
    // false.
    entry_.reset();
    keyFromLink_ = pin && entry_.fillFromLink(*pin);
    setStep(Step::EnterKey);
}

void SharingImportSession::keyRefused(int triesLeft) {
    observers_.clear();
    wrongKey_.clear();
    // 1 gives the singular sentence, 2 gives "2 tries are left...", and -1 leaves the text empty,
    // so the message below consists of its first sentence alone.
    if (triesLeft >= 0)
        wrongKey_ = triesLeft == 1 ? localized("1 try is left before the share is destroyed.")
                                   : localized("%1 tries are left before the share is destroyed.").arg(triesLeft);
    entry_.reset();
    // Cleared so that the sheet does not start another import on its own with the key just
    // refused.
    keyFromLink_ = false;
    setStep(Step::EnterKey);
    const QString invalid = localized("The Encryption Key is invalid.");
    emit wrongKey(wrongKey_.isEmpty() ? invalid : invalid + QLatin1Char(' ') + wrongKey_);
}

void SharingImportSession::restored() {
    observers_.clear();
    setStep(Step::ChooseCategory);
}

void SharingImportSession::observe() {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Dropping earlier registrations first means that one outcome is handled once, however often
    // the user tries a key.
    observers_.clear();
    observers_.push_back(center.addObserver(
        SharingNotifications::sharingItemsSuccessfullyImported, [this](const Notification&) { restored(); }, {}, this));
    observers_.push_back(center.addObserver(
        SharingNotifications::wrongPasswordSharingItems,
        [this](const Notification& n) { keyRefused(n.object.isValid() ? n.object.toInt() : -1); }, {}, this));
    observers_.push_back(center.addObserver(
        SharingNotifications::errorWhileImportingSharingItems,
        [this](const Notification&) {
            // The cleanup comes before the signal, so listeners find the session already in
            // Finished.
            finish();
            emit failed();
        },
        {}, this));
}

void SharingImportSession::import() {
    if (step_ != Step::EnterKey || !entry_.canImport())
        return;
    // Observers and step must be in place before the import starts. An outcome posted during the
    // call would otherwise be missed, or its new step overwritten by Importing.
    observe();
    setStep(Step::Importing);
    emit progressChanged(0);
    QPointer<SharingImportSession> self(this);
    SharingItems::sharedInstance().importItemWithPassword(entry_.key(), [self](double fraction) {
        if (self)
            emit self->progressChanged(fraction);
    });
}

void SharingImportSession::refreshCategories() {
    categories_.clear();
    for (const ManagedObjectPtr& category : ContextManagement::sharedInstance().getAllNonProtectedCategories()) {
        // A category without a controller is left out, so the other methods can use the entries of
        // the list without a null check.
        if (CatICPtr controller = CategoryInteractionController::CategoryInteractionControllerWithCat(category))
            categories_.append(controller);
    }
}

int SharingImportSession::defaultCategoryIndex() const {
    const QString chosen = UserDefaults::sharedInstance().stringForKey(SharingSettings::categoryImportDefault);
    // With ids A, B and C offered and B stored, the answer is 1. If B is no longer offered, the
    // first category stands in.
    for (int i = 0; i < categories_.size(); ++i) {
        if (categories_.at(i)->catID().value_or(QString()) == chosen)
            return i;
    }
    return categories_.isEmpty() ? -1 : 0;
}

// A failed write is ignored, as it affects only which category is preselected next time.
void SharingImportSession::categorySelected(int index) {
    if (index < 0 || index >= categories_.size())
        return;
    (void)UserDefaults::sharedInstance().setValue(SharingSettings::categoryImportDefault,
                                                  categories_.at(index)->catID().value_or(QString()));
}

void SharingImportSession::save(int index) {
    if (step_ != Step::ChooseCategory || index < 0 || index >= categories_.size())
        return;
    categorySelected(index);
    observers_.clear();
    // Saving counts as busy, so `cancel` does nothing until the callback below has run.
    setStep(Step::Saving);
    // The insertion clears the pending import and closes the import store once it is done; only then is the
    // outcome told.
    QPointer<SharingImportSession> self(this);
    SharingItems::sharedInstance().importInCategory(categories_.at(index), [self](bool saved) {
        if (!self)
            return;
        (void)EncFileManagement::removeContentOfDirectoryAtPath(EncFileManagement::dirTempImported());
        // Success and failure both end in Finished, set before the signal so that a listener
        // calling `cancel` has no effect.
        self->setStep(Step::Finished);
        if (saved)
            emit self->saved();
        else
            emit self->failed();
    });
}

void SharingImportSession::cancel() {
    if (isBusy() || step_ == Step::Finished)
        return;
    // Only in this step is an opened import waiting for a decision; earlier steps have nothing to
    // discard beyond what `finish` clears.
    if (step_ == Step::ChooseCategory)
        SharingItems::sharedInstance().discardImport();
    finish();
}

void SharingImportSession::finish() {
    observers_.clear();
    // Makes a look-up still under way outdated, so its answer cannot bring a closed session back
    // to the key entry.
    ++lookup_;
    SharingItems::sharedInstance().clearPendingImport();
    (void)EncFileManagement::removeContentOfDirectoryAtPath(EncFileManagement::dirTempImported());
    setStep(Step::Finished);
}
