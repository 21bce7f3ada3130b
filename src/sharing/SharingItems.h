#pragma once

#include "model/categories/CategoryInteractionController.h"
#include "model/items/ItemInterationController.h"
#include "sharing/BackendClient.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class SharingPackager;
class SharingAlerts;

// Sends items to other people through the sharing backend and brings shared items into the safe. A share is a
// package sealed with a six-digit key and a salt, uploaded as a file; a record describing it; and one mail per
// receiver, sent by the backend. A link of the share's mail names the pending import; the import sheet drives the
// import from there. Every road ends in one notification or one alert; nothing retries on its own. Main thread.
class SharingItems : public QObject {
    Q_OBJECT
public:
    using Progress = std::function<void(double fraction)>;
    using Saved = std::function<void(bool saved)>;

    // The backend client is made from the settings when none is given; it then follows them (see backend()).
    explicit SharingItems(std::shared_ptr<BackendClient> backend = nullptr, QObject* parent = nullptr);
    ~SharingItems() override;

    static SharingItems& sharedInstance();
    // Replaces the shared instance (tests); nullptr makes the next call build a fresh one.
    static void setSharedInstance(std::unique_ptr<SharingItems> instance);

    // ---- Pending import (set from a share link, cleared once the import sheet is done) -------------------------
    std::optional<QString> itemSharedId;
    std::optional<QString> itemSharedMail;
    std::optional<QString> itemSharedPIN;
    QJsonObject keptSenderRequestObject;

    // Checks a link and, when it is a share link, makes it the pending import. Never starts an import.
    bool setPendingImportFromLink(const QUrl& link);
    void clearPendingImport();

    // ---- Checks -----------------------------------------------------------------------------------------------
    [[nodiscard]] static bool NSStringIsValidEmail(const QString& text);
    // True when at least one element, trimmed, is a valid address; shows nothing.
    [[nodiscard]] static bool checkReceiversMailsWithoutError(const QStringList& receivers);
    // The valid receivers, trimmed and without repeats in entry order; nothing after an alert said what is wrong.
    // `withNotify` has no effect.
    [[nodiscard]] static std::optional<QStringList>
    checkReceiversMails(const QStringList& receivers, const std::optional<QString>& personnalMail, bool withNotify);

    // "<name> wants to securely share <what> with you": one item's title in quotes ("No title" without one), or
    // the number of items. Without `withTitle` a single item is named "1 item", so that the mail's subject, which
    // travels unencrypted, tells nothing of what is shared.
    [[nodiscard]] static QString subject(const QString& senderName, const QList<std::optional<QString>>& titles,
                                         bool withTitle = true);
    // The mail template of the first preferred language when it is one of the ten codes, else the one of "en";
    // empty when that is not configured.
    [[nodiscard]] static QString languageTemplateId(const QStringList& preferredLanguages,
                                                    const QVariantMap& templates);

    // ---- Roads -----------------------------------------------------------------------------------------------
    // Packs, uploads, records and announces the share. Ends with "itemsSuccessfullyShared" (object: the key) once
    // every receiver's mail was sent, or with the sending alert. `customMessage` is the sender's text as typed: the
    // server writes the mail from its template and inserts it as text.
    void sendWithValidMail(const QStringList& validMails, const QList<ItemICPtr>& items, const QString& accessKey,
                           const QString& customMessage, const Progress& progress);
    // Imports the pending share into the import-backup store. Ends with "sharingItemsSuccessfullyImported",
    // "wrongPasswordSharingItems", or the importing alert. When the server refused the key, the notification's
    // object is the number of tries the share still allows (after the last one the share is destroyed). The share
    // is not spent yet: the server learns of the import only once its items are saved (importInCategory).
    void importItemWithPassword(const QString& accessKey, const Progress& progress);
    // Moves the restored items into the chosen category. Only when every one of them is saved there is the server
    // told that this receiver has the share (which may destroy it); a failure is told and leaves the share as it
    // was, so its link imports again. Then clears the pending import; `done` learns whether the items were saved.
    void importInCategory(const CatICPtr& category, const Saved& done = {});
    // Gives the restored items up (the receiver cancelled, or the safe locked): they never reach the safe, the
    // import store is closed and the share stays importable.
    void discardImport();
    [[nodiscard]] const QList<ItemICPtr>& restoredItems() const { return restored_; }

    void showErrorWithTitle(const QString& title, const QString& message, bool whileSending, bool whileImporting);

    // The backend client. One made from the settings takes the server's address, application id and client key
    // as they are now, so that what was typed in the preferences is used at once.
    [[nodiscard]] BackendClient& backend();

signals:
    // A send ended with its alert, shown now (its OK posts "errorWhileSharingItems"): the sheet can be used again.
    void sendFailed();

private:
    void followSettings();
    // What the server needs to record this receiver's import, kept from the restore until the items are saved.
    struct Confirmation {
        QString objectId;
        QString mail;
        QString proof;
    };

    void uploadPackage(const QByteArray& package, const std::shared_ptr<struct SendState>& state);
    void saveRecord(const QJsonObject& file, const std::shared_ptr<struct SendState>& state);
    void announce(const QString& objectId, const QString& senderToken, const std::shared_ptr<struct SendState>& state);
    void importFailed(const QString& message);
    void downloadAndRestore(const QString& objectId, const QString& mail, const QString& accessKey,
                            const Progress& progress);

    bool followsSettings_ = false; // before backend_: it is set from the argument that backend_ takes over
    std::shared_ptr<BackendClient> backend_;
    QList<ItemICPtr> restored_;
    std::optional<Confirmation> confirmation_;
};
