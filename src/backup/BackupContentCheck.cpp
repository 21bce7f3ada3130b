/*
 * Walks an unpacked backup tree on disk and splits it into files to read back and findings, then
 * turns paths and failures into translated phrases. The scan goes from category to item to
 * attached file, and a bad description file ends it at that level, so nothing below it is listed.
 * A finding holds a relative path and a reason; sentence() later hands that path to describe(),
 * which looks up names through a FileReader, so one wording routine serves both folders and opened
 * archives. No state is kept between calls: limits, keys and readers come in as arguments.
 */
#include "backup/BackupContentCheck.h"

#include "backup/BackupEntryNames.h"
#include "platform/PropertyList.h"
#include "store/crypto/Crypto.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/files/FileInformation.h"
#include "store/files/FileStructure.h"
#include "store/resources/LocaleManager.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Put in front of relative paths when they are checked as entry names; the scanned folder on disk
// may have another name.
const QString kTree = QStringLiteral("RootUserDocument");
const QString kCategoryInfo = QStringLiteral("category-info.plist");
const QString kItemInfo = QStringLiteral("item-info.plist");
// Description files are small; one larger than this is not read to name something.
constexpr qint64 maxDescriptionBytes = 16 * 1024 * 1024;
// Titles longer than this are cut in messages.
constexpr qsizetype maxShownTitle = 60;

// The text is the lookup key and is read as Latin-1, so it has to stay within that character set.
QString tr(const char* text) {
    return LocaleManager::translate(QLatin1String(text));
}

bool hasPrefix(const QString& name, QLatin1StringView prefix) {
    // The strict comparison demands at least one character after the prefix: "c_" alone fails,
    // "c_1" passes.
    return name.size() > prefix.size() && name.startsWith(prefix);
}

std::optional<QVariantMap> dictionaryOf(const std::optional<QByteArray>& bytes) {
    if (!bytes)
        return std::nullopt;
    const std::optional<QVariant> value = PropertyList::fromData(*bytes);
    // toMap() on another type would give an empty map, which could not be told from an empty
    // dictionary, so the type is checked first.
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value->toMap();
}

// A description file a restore turns into its record: a dictionary of the right class.
bool isDescription(const QString& path, const QString& entity) {
    const std::optional<QVariantMap> dictionary = FileStructure::readDict(path);
    // A missing "class" key yields an empty string, which matches neither "ITEM" nor "CATEGORY".
    return dictionary && dictionary->value(QStringLiteral("class")).toString() == entity;
}

// A title fit for one line of a message.
QString shown(QString title) {
    // Line breaks and runs of spaces collapse to single spaces before measuring, so the limit
    // counts the characters that are really shown.
    title = title.simplified();
    // The ellipsis takes one of the 60 places: a title of 75 characters becomes its first 59 plus
    // the ellipsis.
    if (title.size() > maxShownTitle)
        title = title.left(maxShownTitle - 1) + QChar(0x2026);
    return title;
}

// The item's title from its description: in the clear for items without a device, else decrypted with that
// device's key.
std::optional<QString> itemTitle(const QVariantMap& description, const DataKeyTable* keys) {
    QByteArray bytes = description.value(QStringLiteral("ENC_ITEM_NAME")).toByteArray();
    if (bytes.isEmpty())
        return std::nullopt;
    const QString device = description.value(QStringLiteral("ENCRYPT_DEVICE")).toString();
    // An item that names a device needs that device's key; without a key table, without an entry
    // for the device or after a failed decryption there is no title, and describe() falls back to
    // "an item".
    if (!device.isEmpty()) {
        if (!keys)
            return std::nullopt;
        const auto key = keys->find(device);
        if (key == keys->end() || !Crypto::decryptWithBinaryKey(bytes, key->second.view()))
            return std::nullopt;
    }
    // Runs for clear and decrypted names alike, so bytes that fail the consistency check never
    // reach a message.
    if (!DataKeyFactory::isDataConsistent(bytes))
        return std::nullopt;
    const QString title = shown(QString::fromUtf8(bytes));
    // A name made only of white space is empty after shown() and counts as no title, which avoids
    // empty quotes in the message.
    return title.isEmpty() ? std::nullopt : std::optional<QString>(title);
}

// One item folder of a category (or of the tree when flat): its description and files.
void scanItem(const QString& tree, const QString& item, const ZipArchive::Limits& limits,
              BackupContentCheck::TreeScan& scan) {
    using Finding = BackupContentCheck::Finding;
    const QString info = QDir(tree).filePath(item + QLatin1Char('/') + kItemInfo);
    if (!QFileInfo(info).isFile()) {
        scan.findings.append({Finding::Scope::Item, item, tr("has lost its description file")});
        return;
    }
    // The size is tested first, so an oversized description is not parsed at all. Both failures
    // give the same reason, and the return keeps the item's other files out of the list.
    if (!limits.acceptsEntry(QFileInfo(info).size()) || !isDescription(info, QStringLiteral("ITEM"))) {
        scan.findings.append({Finding::Scope::Item, item, tr("has a damaged description file")});
        return;
    }
    scan.files.append(item + QLatin1Char('/') + kItemInfo);
    scan.bytes += QFileInfo(info).size();
    // These three are optional: a missing one is passed over without a finding.
    for (const QString& name : {QStringLiteral("icon"), QStringLiteral("file"), QStringLiteral("file2")}) {
        const QString relative = item + QLatin1Char('/') + name;
        const QFileInfo file(QDir(tree).filePath(relative));
        if (!file.isFile())
            continue;
        // An oversized attachment costs only itself; the item and its other files stay listed,
        // unlike with a bad description.
        if (!limits.acceptsEntry(file.size())) {
            scan.findings.append(
                {Finding::Scope::File, relative,
                 tr("is larger than a backup can hold (%1; at most %2)")
                     .arg(FileInformation::formatSize(file.size()), FileInformation::formatSize(limits.maxEntrySize))});
            continue;
        }
        scan.files.append(relative);
        scan.bytes += file.size();
    }
}

// The item folders directly in `directory` (relative to the tree), as a restore reads them.
QStringList itemFolders(const QString& tree, const QString& directory, bool flat) {
    QStringList items;
    const QString path = directory.isEmpty() ? tree : QDir(tree).filePath(directory);
    // A folder that cannot be listed counts as empty, so it gives no items and no finding.
    for (const QString& entry : FileInformation::listDirectory(path).value_or(QStringList())) {
        const QFileInfo info(entry);
        const QString relative = directory.isEmpty() ? info.fileName() : directory + QLatin1Char('/') + info.fileName();
        // The trailing "/" makes the name checks treat this as a folder entry. For category "c_A"
        // and item "i_B" the name is "RootUserDocument/c_A/i_B/"; in a flat tree it is
        // "RootUserDocument/i_B/".
        const QString entryName = kTree + QLatin1Char('/') + relative + QLatin1Char('/');
        const bool layout = flat ? BackupEntryNames::isSharingPackageEntry(entryName)
                                 : BackupEntryNames::isCrossPlatformBackupEntry(entryName);
        // Links are refused because isDir() follows them, and a linked folder would otherwise
        // bring files from outside the tree into the scan.
        if (info.isDir() && !info.isSymLink() && layout && hasPrefix(info.fileName(), QLatin1StringView("i_")))
            items.append(relative);
    }
    return items;
}

} // namespace

BackupContentCheck::TreeScan BackupContentCheck::scanTree(const QString& tree, const ZipArchive::Limits& limits,
                                                          bool flat) {
    TreeScan scan;
    // A flat tree has no category level, so its items are scanned directly and returned before the
    // category loop.
    if (flat) {
        for (const QString& item : itemFolders(tree, QString(), true))
            scanItem(tree, item, limits, scan);
        return scan;
    }
    for (const QString& entry : FileInformation::listDirectory(tree).value_or(QStringList())) {
        const QFileInfo folder(entry);
        const QString category = folder.fileName();
        if (!folder.isDir() || folder.isSymLink() || !hasPrefix(category, QLatin1StringView("c_")) ||
            !BackupEntryNames::isCrossPlatformBackupEntry(kTree + QLatin1Char('/') + category + QLatin1Char('/')))
            continue;
        // Gathered before the description is checked, because a finding on the category reports
        // how many items go with it.
        const QStringList items = itemFolders(tree, category, false);
        const QFileInfo info(QDir(entry).filePath(kCategoryInfo));
        // Skipping the category here also skips its items: they appear only as the count in this
        // finding, not as files or findings of their own.
        if (!info.isFile()) {
            scan.findings.append(
                {Finding::Scope::Category, category, tr("has lost its description file"), int(items.size())});
            continue;
        }
        if (!limits.acceptsEntry(info.size()) || !isDescription(info.filePath(), QStringLiteral("CATEGORY"))) {
            scan.findings.append(
                {Finding::Scope::Category, category, tr("has a damaged description file"), int(items.size())});
            continue;
        }
        scan.files.append(category + QLatin1Char('/') + kCategoryInfo);
        scan.bytes += info.size();
        // The icon is optional, and an oversized one is a finding on that file alone; the
        // category's items are still scanned below.
        const QFileInfo icon(QDir(entry).filePath(QStringLiteral("categoryIcon")));
        if (icon.isFile()) {
            const QString relative = category + QStringLiteral("/categoryIcon");
            if (limits.acceptsEntry(icon.size())) {
                scan.files.append(relative);
                scan.bytes += icon.size();
            } else {
                scan.findings.append({Finding::Scope::File, relative,
                                      tr("is larger than a backup can hold (%1; at most %2)")
                                          .arg(FileInformation::formatSize(icon.size()),
                                               FileInformation::formatSize(limits.maxEntrySize))});
            }
        }
        for (const QString& item : items)
            scanItem(tree, item, limits, scan);
    }
    return scan;
}

BackupContentCheck::FileReader BackupContentCheck::readerOfFolders(const QStringList& trees) {
    // The list is captured by value, so the reader stays usable after the caller's list is gone.
    return [trees](const QString& relativePath) -> std::optional<QByteArray> {
        for (const QString& tree : trees) {
            const QString path = QDir(tree).filePath(relativePath);
            if (!QFileInfo(path).isFile())
                continue;
            // The first folder that holds the file decides: when it is too large there, later
            // folders are not tried.
            if (QFileInfo(path).size() > maxDescriptionBytes)
                return std::nullopt;
            return FileStructure::readData(path);
        }
        return std::nullopt;
    };
}

QString BackupContentCheck::describe(const QString& relativePath, const FileReader& read, const DataKeyTable* keys,
                                     const QHash<QString, QString>& knownCategoryNames) {
    const QStringList steps = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString category;
    QString item;
    QString file;
    // Sorts the steps by prefix, first match winning. "c_A/i_B/file2" gives category "c_A", item
    // "i_B" and file "file2"; "i_B/icon" from a flat tree leaves the category empty.
    for (const QString& step : steps) {
        if (category.isEmpty() && item.isEmpty() && hasPrefix(step, QLatin1StringView("c_")))
            category = step;
        else if (item.isEmpty() && hasPrefix(step, QLatin1StringView("i_")))
            item = step;
        else
            file = step;
    }

    QString categoryText;
    if (!category.isEmpty()) {
        const std::optional<QVariantMap> description =
            dictionaryOf(read ? read(category + QLatin1Char('/') + kCategoryInfo) : std::nullopt);
        // The description's own name comes first; the known names are asked only when it is
        // missing, unreadable or blank.
        QString name = description ? shown(description->value(QStringLiteral("NAME")).toString()) : QString();
        // mid(2) drops "c_" and the rest is upper-cased, so the keys of knownCategoryNames must be
        // upper-case identifiers.
        if (name.isEmpty())
            name = shown(knownCategoryNames.value(category.mid(2).toUpper()));
        categoryText = name.isEmpty() ? tr("a category") : tr("the category \"%1\"").arg(name);
    }
    // Without an item the path means the category, its icon or something unknown; any other file
    // of a category, such as its description, is reported as the category itself.
    if (item.isEmpty()) {
        if (categoryText.isEmpty())
            return tr("a file of the backup");
        if (file == QLatin1String("categoryIcon"))
            return tr("the icon of %1").arg(categoryText);
        return categoryText;
    }

    const QString itemPath = category.isEmpty() ? item : category + QLatin1Char('/') + item;
    const std::optional<QVariantMap> description =
        dictionaryOf(read ? read(itemPath + QLatin1Char('/') + kItemInfo) : std::nullopt);
    const std::optional<QString> title = description ? itemTitle(*description, keys) : std::nullopt;
    QString itemText = title ? tr("the item \"%1\"").arg(*title) : tr("an item");
    // Both texts go in with one arg() call, so a "%2" inside an item's title stays as it is and is
    // not replaced by the category.
    if (!categoryText.isEmpty())
        itemText = tr("%1 in %2").arg(itemText, categoryText);
    if (file == QLatin1String("icon"))
        return tr("the picture of %1").arg(itemText);
    if (file == QLatin1String("file"))
        return tr("the attached document of %1").arg(itemText);
    if (file == QLatin1String("file2"))
        return tr("the second attached document of %1").arg(itemText);
    return itemText;
}

QString BackupContentCheck::describeEntry(const QString& entryName, ZipArchive& archive, const DataKeyTable* keys) {
    // The tree may lie at the archive's top or under "FileStructure/". The matching prefix is cut
    // off for describe(), and the reader puts it back to find description files in the same tree.
    for (const QString& prefix :
         {kTree + QLatin1Char('/'), QStringLiteral("FileStructure/") + kTree + QLatin1Char('/')}) {
        if (!entryName.startsWith(prefix))
            continue;
        // Holds the archive by reference, which is enough because describe() uses the reader only
        // during this call.
        const FileReader read = [&archive, prefix](const QString& relativePath) {
            return archive.dataOfEntry(prefix + relativePath, maxDescriptionBytes);
        };
        return describe(entryName.mid(prefix.size()), read, keys);
    }
    // From here on the name lies outside the tree; the tests go from exact names to looser
    // patterns, and the last return takes whatever is left.
    if (entryName == QLatin1String("keys.plist") || entryName == QLatin1String("keys") ||
        entryName == QLatin1String("key.plist"))
        return tr("the backup's keys");
    if (entryName.startsWith(QLatin1String("contextKeys/")) ||
        entryName.startsWith(QLatin1String("FileStructure/contextKeys/")))
        return tr("the key file of a device");
    if (entryName.endsWith(QLatin1String("UserQuiVern.sqlite")))
        return tr("the backup's database");
    if (entryName.contains(QLatin1Char('~')))
        return tr("a file of an item");
    return tr("a file of the backup");
}

QString BackupContentCheck::sentence(const Finding& finding, const FileReader& read, const DataKeyTable* keys,
                                     const QHash<QString, QString>& knownCategoryNames) {
    QString subject = describe(finding.path, read, keys, knownCategoryNames);
    // One item and several items have separate texts; a category with none gets no addition.
    if (finding.scope == Finding::Scope::Category && finding.items == 1)
        subject = tr("%1 (with its item)").arg(subject);
    else if (finding.scope == Finding::Scope::Category && finding.items > 1)
        subject = tr("%1 (with its %2 items)").arg(subject).arg(finding.items);
    return subject + QLatin1Char(' ') + finding.reason;
}

// `builtInPassword` matters only for WrongPassword, and `writing` only for WriteFailed and
// Expanded, where the same failure means something different in each direction.
QString BackupContentCheck::problem(ZipArchive::Failure failure, bool writing, bool builtInPassword) {
    using Failure = ZipArchive::Failure;
    switch (failure) {
    case Failure::WrongPassword:
        return builtInPassword ? tr("cannot be decrypted: the backup is damaged or was made by another program")
                               : tr("cannot be decrypted with this password");
    case Failure::Unreadable:
        return tr("cannot be read from the disk");
    case Failure::WriteFailed:
        return writing ? tr("could not be written into the backup file") : tr("could not be written to the disk");
    case Failure::EntryTooLarge:
        return tr("is larger than this program accepts");
    case Failure::Expanded:
        return writing ? tr("packs into far less than its size, which a restore refuses as a damaged file")
                       : tr("declares far more data than it holds, as a damaged or forged file does");
    case Failure::Unsupported:
        return tr("is packed in a way this program cannot read");
    case Failure::UnsafeName:
        return tr("lies outside the backup's folders");
    case Failure::Link:
        return tr("is a link to another place");
    // Shares its text with default, so a failure value without a case of its own reads as damage.
    case Failure::Damaged:
    default:
        return tr("is damaged");
    }
}

QString BackupContentCheck::capitalized(const QString& text) {
    // The empty case is handled first because at(0) needs a character to exist.
    return text.isEmpty() ? text : text.at(0).toUpper() + text.mid(1);
}
