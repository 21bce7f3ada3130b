#pragma once

#include "backup/keychain/KeyChainObject.h"
#include "backup/keychain/KeyChainType.h"
#include "backup/keychain/SecretSource.h"
#include "model/categories/CategoryInteractionController.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// The keychain import without its window: reads the stored web, FTP and Wi-Fi passwords of a secret source
// (attributes only), groups them by kind, keeps the user's ticks, fetches the passwords of the ticked entries one by
// one and makes one item per ticked entry in a new category of the local store. Passwords are wiped once the
// items are made and when the model goes away. Main thread only.
class KeyChainModel : public QObject {
    Q_OBJECT
public:
    // Reads the source once.
    explicit KeyChainModel(std::shared_ptr<SecretSource> source, QObject* parent = nullptr);
    ~KeyChainModel() override;

    [[nodiscard]] static std::unique_ptr<KeyChainModel> keyChainModel(std::shared_ptr<SecretSource> source);

    // ---- Reading and grouping ------------------------------------------------------------------------------
    // The importable entries: web and FTP entries (others logged and skipped; without account skipped; of two
    // entries for one account on one server, the HTTPS one, else the newer one), then the Wi-Fi entries that have
    // a network name.
    // `answered` (when given) tells whether the source answered at least one of its two listings.
    [[nodiscard]] static QList<KeyChainObjectPtr> KeyChainObjectsInUserDefault(SecretSource& source,
                                                                               bool* answered = nullptr);
    // A web entry for a web or FTP protocol; nothing otherwise.
    [[nodiscard]] static KeyChainObjectPtr keyChainInternetObjectWithDictionary(const SecretSource::Entry& entry);
    // An empty group of the protocol's kind (no protocol: Wi-Fi); nothing when no kind accepts it.
    [[nodiscard]] static KeyChainTypePtr keyChainType(const QString& protocol);
    // The entries grouped by kind in the order web, FTP, e-mail, other, Wi-Fi; each group's entries by title,
    // ignoring case. Only kinds with entries have a group.
    [[nodiscard]] static QList<KeyChainTypePtr> types(const QList<KeyChainObjectPtr>& objects);
    [[nodiscard]] const QList<KeyChainTypePtr>& types() const { return types_; }
    // False when the source answered neither listing (no secret store on this desktop, or it failed).
    [[nodiscard]] bool sourceAnswered() const { return sourceAnswered_; }

    // ---- Selection -----------------------------------------------------------------------------------------
    // The ticked entries, group after group.
    [[nodiscard]] QList<KeyChainObjectPtr> selectedKeyChainObjects() const;
    [[nodiscard]] bool hasObjectToImport() const { return !selectedKeyChainObjects().isEmpty(); }
    // Called by a group after one of its entries changed its tick.
    void entrySelectionChanged();

    // ---- Import --------------------------------------------------------------------------------------------
    // Fetches the password of every ticked entry; a refused one stays absent. Nothing is unlocked.
    void retrieveAllPassword();
    // The ticked entries whose secret, as last read, can't be imported as it is (not text, or too large).
    [[nodiscard]] QList<KeyChainObjectPtr> notImportableObjects() const;
    // The import category and one item per ticked entry whose secret can be imported (notImportableObjects()
    // make none); then every password is wiped. Nothing (with `error`) when the category or an item could not be
    // made, the category then removed with what was made in it, or when no ticked entry can be imported.
    CatICPtr saveSelectedKeyChain(QString* error = nullptr);
    // The sentence that lists entries left out, one per line; and the reason of an import where all were.
    [[nodiscard]] static QString notImportableList(const QList<KeyChainObjectPtr>& objects);
    [[nodiscard]] static QString noneImportableMessage(const QList<KeyChainObjectPtr>& objects);
    // A new saved category of the local store at order 0, named "Import from Keychain", or with " <n>" after it
    // when n categories of that name exist already; nothing when it could not be saved.
    [[nodiscard]] static CatICPtr createNewCategoryForImport();
    // Forgets every fetched password, overwriting it first.
    void wipePasswords();
    [[nodiscard]] SecretSource& source() const { return *source_; }

signals:
    // An observable property ("selectedKeyChainObjects", "hasObjectToImport") changed.
    void valueChanged(const QString& key);

private:
    std::shared_ptr<SecretSource> source_;
    QList<KeyChainTypePtr> types_;
    bool sourceAnswered_ = false;
};
