/*
 * Turns the entries of a password source into groups the user can select from, and saves the
 * chosen ones as items of a new category. The constructor reads the source once: internet entries
 * are reduced to one per account and server, Wi-Fi entries are added, and the lot is sorted and
 * grouped into types_. Later calls work on those same objects. retrieveAllPassword fetches the
 * passwords of the selection, and saveSelectedKeyChain then makes the items and wipes the
 * passwords, so a retrieval has to come before each save.
 */
#include "backup/keychain/KeyChainModel.h"

#include "backup/csv/ImportCategory.h"

#include "backup/keychain/KeyChainObjectFTP.h"
#include "backup/keychain/KeyChainObjectWeb.h"
#include "backup/keychain/KeyChainObjectWiFi.h"
#include "backup/keychain/KeyChainTypeEmail.h"
#include "backup/keychain/KeyChainTypeFTP.h"
#include "backup/keychain/KeyChainTypeOther.h"
#include "backup/keychain/KeyChainTypeWeb.h"
#include "backup/keychain/KeyChainTypeWiFi.h"
#include "model/text/StringUtil.h"
#include "platform/Log.h"
#include "store/resources/LocaleManager.h"
#include "store/stores/ContextManagement.h"

#include <QHash>

#include <algorithm>

namespace {

// HTTPS before HTTP before anything else.
int protocolRank(const QString& protocol) {
    if (protocol == QLatin1String("https"))
        return 0;
    return protocol == QLatin1String("http") ? 1 : 2;
}

// Whether `candidate` should replace `kept` as the one entry of their account and server. The store answers in
// no fixed order, so the rule decides on the entries alone.
bool isPreferred(const SecretSource::Entry& candidate, const SecretSource::Entry& kept) {
    // The protocol outweighs the date: an https entry changed last year still beats an http entry
    // changed today. The date counts only between equal ranks.
    const int a = protocolRank(candidate.protocol);
    const int b = protocolRank(kept.protocol);
    if (a != b)
        return a < b;
    if (candidate.modified != kept.modified)
        return candidate.modified > kept.modified;
    // The last tie-break, so that two entries alike in rank and date give the same winner
    // whichever comes first.
    return candidate.reference < kept.reference;
}

} // namespace

KeyChainModel::KeyChainModel(std::shared_ptr<SecretSource> source, QObject* parent)
    : QObject(parent), source_(std::move(source)) {
    // Without a source the groups stay empty, and the other methods then find nothing to work on.
    if (source_)
        types_ = types(KeyChainObjectsInUserDefault(*source_, &sourceAnswered_));
    for (const KeyChainTypePtr& group : types_)
        group->setKeyChainModel(this);
}

// Covers a model that is dropped after passwords were retrieved but before a save wiped them.
KeyChainModel::~KeyChainModel() {
    wipePasswords();
}

std::unique_ptr<KeyChainModel> KeyChainModel::keyChainModel(std::shared_ptr<SecretSource> source) {
    return std::make_unique<KeyChainModel>(std::move(source));
}

KeyChainObjectPtr KeyChainModel::keyChainInternetObjectWithDictionary(const SecretSource::Entry& entry) {
    // FTP entries become web objects too; their own protocol code later puts them in the right
    // group. Any other protocol gives nullptr, which the caller uses as its test for entries to
    // leave out.
    if (KeyChainObjectWeb::isType(entry.protocol) || KeyChainObjectFTP::isType(entry.protocol))
        return std::make_shared<KeyChainObjectWeb>(entry);
    return nullptr;
}

QList<KeyChainObjectPtr> KeyChainModel::KeyChainObjectsInUserDefault(SecretSource& source, bool* answered) {
    QList<SecretSource::Entry> web;
    // Maps an account and server to the position of their entry in `web`.
    QHash<QPair<QString, QString>, qsizetype> byAccountAndServer;
    const std::optional<QList<SecretSource::Entry>> internet = source.internetPasswords();
    if (internet) {
        for (const SecretSource::Entry& entry : *internet) {
            if (!keyChainInternetObjectWithDictionary(entry)) {
                QV_LOG(QStringLiteral("Not expected case with typeRef for Internet object:%1").arg(entry.protocol));
                continue;
            }
            if (entry.account.isEmpty())
                continue;
            const QPair<QString, QString> key{entry.account, entry.server};
            if (const auto found = byAccountAndServer.constFind(key); found != byAccountAndServer.cend()) {
                // The winner takes over the loser's place in the list, so the positions stored in
                // the hash stay valid. With http and then https for the same account and server,
                // the list still holds one entry, now the https one.
                if (isPreferred(entry, web.at(*found)))
                    web[*found] = entry;
                continue;
            }
            // The size before the append is the position the new entry is about to get.
            byAccountAndServer.insert(key, web.size());
            web.append(entry);
        }
    }
    QList<KeyChainObjectPtr> objects;
    for (const SecretSource::Entry& entry : web)
        objects.append(keyChainInternetObjectWithDictionary(entry));
    const std::optional<QList<SecretSource::Entry>> wifi = source.wifiPasswords();
    if (wifi)
        for (const SecretSource::Entry& entry : *wifi)
            if (!entry.account.isEmpty())
                objects.append(std::make_shared<KeyChainObjectWiFi>(entry));
    // One answering list is enough, and an empty list counts as an answer. False therefore means
    // that neither kind could be read, which differs from a source that holds no passwords.
    if (answered)
        *answered = internet.has_value() || wifi.has_value();
    return objects;
}

// The first matching test wins, so the order matters if a protocol fits several kinds. Each call
// makes a new, empty group; types() decides whether it is kept.
KeyChainTypePtr KeyChainModel::keyChainType(const QString& protocol) {
    if (KeyChainTypeFTP::isType(protocol))
        return std::make_shared<KeyChainTypeFTP>();
    if (KeyChainTypeWeb::isType(protocol))
        return std::make_shared<KeyChainTypeWeb>();
    if (KeyChainTypeEmail::isType(protocol))
        return std::make_shared<KeyChainTypeEmail>();
    // An entry without a protocol counts as Wi-Fi.
    if (protocol.isEmpty() || KeyChainTypeWiFi::isType(protocol))
        return std::make_shared<KeyChainTypeWiFi>();
    if (KeyChainTypeOther::isType(protocol))
        return std::make_shared<KeyChainTypeOther>();
    return nullptr;
}

QList<KeyChainTypePtr> KeyChainModel::types(const QList<KeyChainObjectPtr>& objects) {
    QList<KeyChainObjectPtr> sorted = objects;
    // Titles first; the other attributes only settle ties, so that equal titles keep one fixed order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const KeyChainObjectPtr& a, const KeyChainObjectPtr& b) {
        const auto key = [](const KeyChainObjectPtr& o) {
            // Tuples compare from left to right: "Mail" and "mail" are equal once case-folded, so
            // the account name decides between them, then the server, the protocol and at last the
            // reference.
            return std::make_tuple(o->cellTitle().toCaseFolded(), o->accountName(), o->server(), o->protocolCode(),
                                   o->originalContent().reference);
        };
        return key(a) < key(b);
    });
    QHash<QString, KeyChainTypePtr> groups;
    for (const KeyChainObjectPtr& object : sorted) {
        KeyChainTypePtr kind = keyChainType(object->protocolCode());
        if (!kind)
            continue;
        // Looking up a new identifier inserts a null pointer, and the reference lets the next
        // lines fill that slot. The first object of a kind supplies the group; the groups made for
        // later objects of that kind are thrown away.
        KeyChainTypePtr& group = groups[kind->uniqueID()];
        if (!group)
            group = kind;
        group->addKeyChainObject(object);
    }
    // A hash has no dependable order, so the groups are sorted by identifier to come out the same
    // each time.
    QList<KeyChainTypePtr> result = groups.values();
    std::sort(result.begin(), result.end(), [](const KeyChainTypePtr& a, const KeyChainTypePtr& b) {
        return a->uniqueID().compare(b->uniqueID(), Qt::CaseInsensitive) < 0;
    });
    return result;
}

QList<KeyChainObjectPtr> KeyChainModel::selectedKeyChainObjects() const {
    QList<KeyChainObjectPtr> selected;
    for (const KeyChainTypePtr& group : types_)
        selected += group->selectedKeyChainObjects();
    return selected;
}

void KeyChainModel::entrySelectionChanged() {
    emit valueChanged(QStringLiteral("selectedKeyChainObjects"));
    emit valueChanged(QStringLiteral("hasObjectToImport"));
}

void KeyChainModel::retrieveAllPassword() {
    if (!source_)
        return;
    // A failed retrieval does not stop the others, and its result is ignored here;
    // saveSelectedKeyChain later sorts the entries by isImportable.
    for (const KeyChainObjectPtr& object : selectedKeyChainObjects())
        (void)object->retrievePasswordFromKeychain(*source_);
}

QList<KeyChainObjectPtr> KeyChainModel::notImportableObjects() const {
    QList<KeyChainObjectPtr> left;
    for (const KeyChainObjectPtr& object : selectedKeyChainObjects())
        if (!object->isImportable())
            left.append(object);
    return left;
}

QString KeyChainModel::notImportableList(const QList<KeyChainObjectPtr>& objects) {
    QString list = LocaleManager::translate(
        QStringLiteral("These entries were not imported, because their password can't be stored exactly as it is:"));
    for (const KeyChainObjectPtr& object : objects)
        list += QStringLiteral("\n• ") + object->notImportableDescription();
    return list;
}

QString KeyChainModel::noneImportableMessage(const QList<KeyChainObjectPtr>& objects) {
    return LocaleManager::translate(QStringLiteral("None of the selected entries could be imported.")) +
           QStringLiteral("\n\n") + notImportableList(objects);
}

CatICPtr KeyChainModel::saveSelectedKeyChain(QString* error) {
    QList<KeyChainObjectPtr> importable;
    for (const KeyChainObjectPtr& object : selectedKeyChainObjects())
        if (object->isImportable())
            importable.append(object);
    // Must be worked out before the passwords are wiped at the end, as the reason for refusing an
    // entry lies in its password.
    const QList<KeyChainObjectPtr> left = notImportableObjects();
    CatICPtr category;
    QString failure;
    // Only a selection with nothing but refused entries fails here. If two of three entries are
    // importable, those two are saved and `error` stays empty in spite of the third.
    if (importable.isEmpty() && !left.isEmpty())
        failure = noneImportableMessage(left);
    else if (category = createNewCategoryForImport(); !category)
        failure = ImportCategory::creationFailedMessage();
    // Without a category the loop runs over an empty list, so the failure set above is kept.
    for (const KeyChainObjectPtr& object : category ? importable : QList<KeyChainObjectPtr>{}) {
        object->setImportCatIC(category);
        if (!object->createCorrespondingItemIC()) {
            failure = ImportCategory::itemFailedMessage();
            // One failed item undoes the whole import: the category goes together with the items
            // already made in it, and the caller gets nullptr.
            ImportCategory::discard(category);
            category = nullptr;
            break;
        }
    }
    // Reached on success and on failure alike, and covers the unselected objects too.
    wipePasswords();
    if (error)
        *error = failure;
    return category;
}

CatICPtr KeyChainModel::createNewCategoryForImport() {
    const auto moc = ImportCategory::localContext();
    if (!moc)
        return nullptr;
    const QString base = LocaleManager::translate(QStringLiteral("Import from Keychain"));
    int count = 0;
    // Categories that can't be listed count as none, so the plain name is used.
    for (const ManagedObjectPtr& record :
         ContextManagement::categoryInManagedContext(moc).value_or(QList<ManagedObjectPtr>{}))
        if (const CatICPtr existing = CategoryInteractionController::CategoryInteractionControllerWithCat(record))
            if (StringUtil::contain(existing->localizedName().value_or(QString()), base))
                ++count;
    // The number is how many existing names matched: none gives "Import from Keychain", two give
    // "Import from Keychain 2".
    return ImportCategory::create(count == 0 ? base : QStringLiteral("%1 %2").arg(base).arg(count));
}

void KeyChainModel::wipePasswords() {
    for (const KeyChainTypePtr& group : types_)
        for (const KeyChainObjectPtr& object : group->keyChainObjects())
            object->wipePassword();
}
