/*
 * Feeds raw bytes to the program's readers through one entry function each, and lists those
 * functions by name for whoever drives them. Most entries only have to return without crashing;
 * the journal and marker entries also abort when a result breaks a rule. Entries that need files
 * or records share one environment, built on first use. The files they write there are overwritten
 * by a later input or removed at the end of the entry.
 */
#include "FuzzEntries.h"

#include "model/items/ItemPasteboard.h"
#include "model/text/StringUtil.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/files/ZipArchive.h"
#include "store/passcodes/PasswordClass.h"
#include "store/records/ManagedObjectContext.h"
#include "store/records/RecordStore.h"
#include "store/stores/ContextObject.h"
#include "store/stores/TreeRecordWriter.h"
#include "sync/SyncJournal.h"
#include "sync/cloud/CloudMarker.h"
#include "sync/cloud/CloudPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace fuzzentries {
namespace {

// What every entry shares: an application object, a private home and a record store, made once per process.
struct Environment {
    // Stays null when the driver already has an application object. Members are destroyed in
    // reverse order, so the store goes before the directory it lives in, and the application goes
    // last.
    std::unique_ptr<QCoreApplication> application;
    QTemporaryDir home;
    std::shared_ptr<RecordStore> records;

    Environment() {
        if (!QCoreApplication::instance()) {
            // Static because QCoreApplication keeps referring to argc and argv for as long as it
            // lives.
            static int argc = 1;
            static char name[] = "quivern-fuzz";
            static char* argv[] = {name, nullptr};
            application = std::make_unique<QCoreApplication>(argc, argv);
        }
        // A home that is already set, as by ScopedHome in the replay test, is kept. Input files
        // still go below this object's own directory.
        if (Paths::home().isEmpty())
            Paths::setHome(home.path());
        UserDefaults::resetSharedInstance();
        (void)UserDefaults::sharedInstance().setValue(QStringLiteral("DEVICE_UUID"),
                                                      QStringLiteral("5B1C0E9A-3D2F-4A61-9E7B-8C4D2F1A6E30"));
        records = std::make_shared<RecordStore>(ManagedObjectModel::userModel());
        (void)records->open(home.filePath(QStringLiteral("fuzz.sqlite")));
    }

    // The input as a file of its own, for the readers that take a path.
    QString inputFile(const uint8_t* data, size_t size, const QString& name = QStringLiteral("input")) {
        return writeInputFile(home.path(), data, size, name);
    }
};

Environment& environment() {
    static Environment shared;
    return shared;
}

QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Unreadable input and a top-level value that is not a dictionary both give an empty map, which
// the callers take as nothing to do.
QVariantMap dictionary(const uint8_t* data, size_t size) {
    const std::optional<QVariant> value = PropertyList::fromData(bytes(data, size));
    return value ? value->toMap() : QVariantMap();
}

void propertyList(const uint8_t* data, size_t size) {
    const std::optional<QVariant> value = PropertyList::fromData(bytes(data, size));
    // What was read must write back and read again.
    if (value) {
        const std::optional<QByteArray> xml = PropertyList::toXml(*value);
        if (xml)
            (void)PropertyList::fromData(*xml);
    }
}

void zipArchive(const uint8_t* data, size_t size) {
    Environment& env = environment();
    const QString path = env.inputFile(data, size);
    ZipArchive reader;
    if (!reader.unzipOpenFile(path))
        return;
    // Entries are read one by one into memory first, then the whole archive is extracted to disk,
    // so both ways of reading get the input.
    for (const QString& name : reader.entryNames())
        (void)reader.dataOfEntry(name);
    const QString out = env.home.filePath(QStringLiteral("out"));
    (void)reader.unzipFileTo(out, true);
    // Removes what was extracted, so the next archive does not meet files from this one.
    QDir(out).removeRecursively();
}

void keysFile(const uint8_t* data, size_t size) {
    const QString path = environment().inputFile(data, size);
    // A fixed key of 32 characters, so the outcome varies with the file's bytes and not with the
    // key.
    const QByteArray master("0123456789abcdef0123456789abcdef");
    (void)DataKeyFactory::sharedInstance().getDataKeysFromFileAtPath(path, master);
}

void deviceKeyFile(const uint8_t* data, size_t size) {
    (void)environment();
    const QVariantMap info = dictionary(data, size);
    if (!info.isEmpty())
        (void)ContextObject::dataKeyForKeyInfo(info, QStringLiteral("1234"), PasswordClass::FourDigit);
}

void treeInformation(const uint8_t* data, size_t size) {
    Environment& env = environment();
    const QVariantMap info = dictionary(data, size);
    if (info.isEmpty())
        return;
    // A fresh context each time: nothing is saved, so every input starts from the same empty store.
    const std::shared_ptr<ManagedObjectContext> context = ManagedObjectContext::create(env.records);
    // Both calls get this id, so the item names the category handled just before it. The same
    // dictionary serves as the data of both.
    const QString categoryId = QStringLiteral("C0A80001-0000-4000-8000-000000000001");
    (void)TreeRecordWriter::updateOrCreateCategory(*context, categoryId, info);
    (void)TreeRecordWriter::updateOrCreateItem(*context, categoryId,
                                               QStringLiteral("C0A80001-0000-4000-8000-0000000000FF"), info);
}

void pasteboard(const uint8_t* data, size_t size) {
    QMimeData mime;
    // The input becomes the payload of the program's own pasteboard type. The callback passed
    // below answers true to everything, so it turns nothing down.
    mime.setData(ItemPasteboard::ItemPasteboardType, bytes(data, size));
    (void)ItemPasteboard::itemsInPasteboard(&mime, [](const QString&) { return true; });
}

// Invalid UTF-8 is turned into replacement characters, so every input reaches the function as a
// string.
void urlFixUp(const uint8_t* data, size_t size) {
    (void)StringUtil::makeUsableUrl(QString::fromUtf8(bytes(data, size)));
}

// The synchronisation journal: what reads must save and read back the same, whatever the reading repaired.
void syncJournal(const uint8_t* data, size_t size) {
    Environment& env = environment();
    const QString path = env.inputFile(data, size, QStringLiteral("journal/syncJournal.json"));
    SyncJournal journal(path);
    if (journal.load()) {
        // Adds an entry of its own before saving, so the round trip also covers a journal changed
        // after it was read. A load or save that fails is an accepted outcome.
        journal.recordSynchronised(QStringLiteral("/fuzz"), {1, 1});
        if (journal.save()) {
            SyncJournal again(path);
            // Aborting turns a mismatch into a crash, which the driver can notice.
            if (!again.load() || again.synchronisedPaths() != journal.synchronisedPaths() ||
                again.pendingPaths() != journal.pendingPaths())
                std::abort();
        }
    }
    // A damaged journal is set aside beside it: every input starts in an empty folder.
    QDir(QFileInfo(path).path()).removeRecursively();
}

// The marker file at the root of a cloud folder, written by whoever shares the folder.
void cloudMarker(const uint8_t* data, size_t size) {
    Environment& env = environment();
    // The reader takes the folder and not the file, so the input is written below it under the
    // marker's own name.
    const QString folder = env.home.filePath(QStringLiteral("cloud"));
    (void)env.inputFile(data, size, QStringLiteral("cloud/") + CloudPath::markerName);
    const std::optional<CloudMarker::Content> marker = CloudMarker::read(folder);
    // Refusing the input is fine; returning a marker whose account id fails the validity check is
    // not.
    if (marker && !CloudMarker::isValidAccountId(marker->accountId))
        std::abort();
}

} // namespace

QString writeInputFile(const QString& folder, const uint8_t* data, size_t size, const QString& name) {
    const QString path = QDir(folder).filePath(name);
    // The name may contain folders, and QFile does not create them: "journal/syncJournal.json"
    // needs "journal" to exist first.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // The path is returned even when the file cannot be opened, so callers get no sign of a failed
    // write.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    return path;
}

const std::vector<Target>& targets() {
    // Built on the first call and not changed afterwards, so the pointers that find() hands out
    // stay valid. The local readers come first, followed by a copy of the outside ones.
    static const std::vector<Target> all = [] {
        std::vector<Target> list = {
            {"plist", propertyList},   {"zip", zipArchive},        {"keys", keysFile}, {"devicekeys", deviceKeyFile},
            {"tree", treeInformation}, {"pasteboard", pasteboard}, {"url", urlFixUp},  {"journal", syncJournal},
            {"marker", cloudMarker},
        };
        const std::vector<Target>& outside = outsideReaderTargets();
        list.insert(list.end(), outside.begin(), outside.end());
        return list;
    }();
    return all;
}

// Compares the text of the whole name, case included. The first match wins, and an unknown name
// gives null, which the caller must check.
const Target* find(std::string_view name) {
    for (const Target& target : targets()) {
        if (name == target.name)
            return &target;
    }
    return nullptr;
}

} // namespace fuzzentries
