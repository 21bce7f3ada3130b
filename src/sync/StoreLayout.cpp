/*
 * Judges entries from the cloud folder before they enter a store, first by path and then by
 * content. fits() splits the path into parts and matches them against the fixed tree, so a name is
 * accepted only at its own depth and as the right kind, folder or file. Property lists must also
 * carry the identifier that their path implies, which ties a file to its folder or name. Encrypted
 * documents are judged by their size and last cipher blocks alone, without decrypting the whole
 * file. Refusals by path or property list give a reason through `why`, which may be null.
 */
#include "sync/StoreLayout.h"

#include "sync/cloud/CloudPath.h"

#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "store/crypto/Crypto.h"
#include "store/crypto/DataKeyFactory.h"
#include "store/files/FileStructure.h"
#include "store/stores/TreeRecordWriter.h"

#include <QIODevice>
#include <QRegularExpression>

#include <algorithm>

namespace {

bool refuse(QString* why, const QString& reason) {
    if (why)
        *why = reason;
    return false;
}

bool isTreeDirectory(const QString& name, const QString& prefix) {
    return TreeRecordWriter::idFromDirectoryName(name, prefix).has_value();
}

// Depth counts the top folder: in "/RootUserDocument/c_X/i_Y/file" the category is part 2, the
// item part 3 and the file part 4. X and Y must be identifiers that TreeRecordWriter can read back
// from the folder name.
bool fitsTree(const QStringList& parts, bool isFolder, QString* why) {
    const qsizetype depth = parts.size();
    if (depth > 4)
        return refuse(why, QStringLiteral("deeper than the store's tree"));
    // Tested before the depth is narrowed down, so that it covers the category folder itself and
    // everything below it.
    if (depth >= 2 && !isTreeDirectory(parts.at(1), QStringLiteral("c_")))
        return refuse(why, QStringLiteral("not a category folder"));
    if (depth <= 2)
        return isFolder || refuse(why, QStringLiteral("a file where a folder belongs"));
    const QString& third = parts.at(2);
    if (isTreeDirectory(third, QStringLiteral("i_"))) {
        if (depth == 3)
            return isFolder || refuse(why, QStringLiteral("a file where a folder belongs"));
        static const QStringList itemFiles{QStringLiteral("item-info.plist"), QStringLiteral("icon"),
                                           QStringLiteral("file"), QStringLiteral("file2")};
        return (!isFolder && itemFiles.contains(parts.at(3))) || refuse(why, QStringLiteral("not an item file"));
    }
    // Requiring depth 3 keeps out entries below a folder that merely bears one of these two names.
    if (depth == 3 && !isFolder &&
        (third == QLatin1String("category-info.plist") || third == QLatin1String("categoryIcon")))
        return true;
    return refuse(why, QStringLiteral("not a category file or item folder"));
}

} // namespace

bool StoreLayout::fits(const QString& path, bool isFolder, QString* why) {
    const std::optional<QStringList> parts = CloudPath::components(path, why);
    if (!parts)
        return false;
    // No parts means the store's own folder, which can only be a folder.
    if (parts->isEmpty())
        return isFolder;
    const QString& top = parts->first();
    if (top == QLatin1String("RootUserDocument"))
        return fitsTree(*parts, isFolder, why);
    if (top == QLatin1String("contextKeys")) {
        if (parts->size() == 1)
            return isFolder || refuse(why, QStringLiteral("a file where a folder belongs"));
        // A dot is not among the characters allowed before the ending, so "a.b.plist" is refused.
        static const QRegularExpression keyFile(QStringLiteral("^[A-Za-z0-9_-]{1,64}\\.plist$"));
        return (parts->size() == 2 && !isFolder && keyFile.match(parts->at(1)).hasMatch()) ||
               refuse(why, QStringLiteral("not a key file"));
    }
    // The folder itself may exist on both sides, but nothing inside it is taken over.
    if (top == QLatin1String("synchInfo"))
        return (parts->size() == 1 && isFolder) || refuse(why, QStringLiteral("inside the unshared folder"));
    return refuse(why, QStringLiteral("outside the store's folders"));
}

bool StoreLayout::admits(const QString& path, bool isFolder) {
    QString why;
    if (fits(path, isFolder, &why))
        return true;
    QV_WARN(QStringLiteral("%1 from the cloud folder was refused: %2").arg(path, why));
    return false;
}

bool StoreLayout::isPropertyList(const QString& path) {
    return path.endsWith(QLatin1String(".plist"));
}

qint64 StoreLayout::limitFor(const QString& path, qint64 cap) {
    return isPropertyList(path) ? std::min(cap, FileStructure::maxPropertyListBytes) : cap;
}

bool StoreLayout::acceptsInformationFile(const QString& path, const QByteArray& content, QString* why) {
    QString error;
    const std::optional<QVariant> parsed = PropertyList::fromData(content, &error);
    // A list or a plain string at the top level is refused as well, since the checks below look up
    // keys.
    if (!parsed || parsed->typeId() != QMetaType::QVariantMap)
        return refuse(why, QStringLiteral("it does not read as a property list"));
    const QVariantMap dictionary = parsed->toMap();
    const std::optional<QStringList> parts = CloudPath::components(path);
    // At least two parts are needed because the name of the parent folder is read below.
    if (!parts || parts->size() < 2)
        return refuse(why, QStringLiteral("not an information file"));
    const QString& name = parts->last();
    // The identifier the file must carry, under its key, and the kind of record it describes.
    QString key;
    QString expected;
    QString kind;
    if (parts->first() == QLatin1String("contextKeys")) {
        key = QStringLiteral("device_UUID");
        // sizeof counts the closing null, so 7 - 1 = 6 characters are cut: "AB12.plist" must carry
        // the device identifier "AB12".
        expected = name.chopped(qsizetype(sizeof(".plist") - 1));
    } else if (name == QLatin1String("item-info.plist")) {
        key = QStringLiteral("ITEM_ID");
        // A parent folder without a readable identifier leaves this empty, which is refused
        // further down.
        expected = TreeRecordWriter::idFromDirectoryName(parts->at(parts->size() - 2), QStringLiteral("i_"))
                       .value_or(QString());
        kind = QStringLiteral("ITEM");
    } else if (name == QLatin1String("category-info.plist")) {
        key = QStringLiteral("categoryId");
        expected = TreeRecordWriter::idFromDirectoryName(parts->at(parts->size() - 2), QStringLiteral("c_"))
                       .value_or(QString());
        kind = QStringLiteral("CATEGORY");
    } else {
        return refuse(why, QStringLiteral("not an information file"));
    }
    // Key files have no kind set and skip this test; for the other two, the class must match
    // exactly.
    if (!kind.isEmpty() && dictionary.value(QStringLiteral("class")).toString() != kind)
        return refuse(why, QStringLiteral("it describes no %1").arg(kind.toLower()));
    const QVariant id = dictionary.value(key);
    // An empty expectation is refused first, or a file with an empty identifier would match it.
    // The type is tested because toString() would also turn a number into text. Letter case does
    // not matter.
    if (expected.isEmpty() || id.typeId() != QMetaType::QString ||
        id.toString().compare(expected, Qt::CaseInsensitive) != 0)
        return refuse(why, QStringLiteral("it does not name the identifier of its folder or its name"));
    return true;
}

std::optional<QByteArray> StoreLayout::readInformationFile(QIODevice& source, const QString& path, qint64 limit,
                                                           QString* why) {
    // The file may have grown since its size was checked: no more than the limit is read.
    const QByteArray content = source.read(limit + 1);
    // The one byte read beyond the limit tells a file that is too large from one that just fits:
    // with a limit of 100, 101 bytes read means refused, 100 means the whole file was read.
    if (content.size() > limit) {
        refuse(why, QStringLiteral("larger than the %1 bytes accepted").arg(limit));
        return std::nullopt;
    }
    if (!acceptsInformationFile(path, content, why))
        return std::nullopt;
    return content;
}

bool StoreLayout::isEncryptedDocument(const QString& path) {
    // Only the last part of the path counts, so local and store-relative paths both work; a
    // category's "categoryIcon" is not among these names.
    const QString name = path.section(QLatin1Char('/'), -1);
    return name == QLatin1String("icon") || name == QLatin1String("file") || name == QLatin1String("file2");
}

bool StoreLayout::mayBeItemDocument(const QString& localItemInfo, QIODevice& source) {
    // Without a readable information file nothing says how the item is stored: nothing is judged.
    const std::optional<QVariantMap> info = FileStructure::readDict(localItemInfo);
    const QString device = info ? info->value(QStringLiteral("ENCRYPT_DEVICE")).toString() : QString();
    if (device.isEmpty())
        return true;
    constexpr qint64 block = 16;
    const qint64 size = source.size();
    // 48 bytes are three whole blocks and pass, 40 leave a remainder of 8 and fail. An empty file
    // fails too, as an encrypted document has at least one block.
    if (size < block || size % block != 0)
        return false;
    const std::optional<SecureBytes> key = DataKeyFactory::sharedInstance().getDataKeyForDevice(device);
    // Without the key only the size can be judged, and it has passed. The source has not been
    // moved yet.
    if (!key)
        return true;
    // With a zero starting vector the last two blocks alone decrypt the last one, which holds the padding.
    const qint64 tail = std::min(size, 2 * block);
    // For 48 bytes this seeks to 16 and reads 32; a single block of 16 is read from the start.
    // Each block is chained to the one before it, so the earlier of the two serves to decrypt the
    // last, and its own plain text is not used.
    if (!source.seek(size - tail))
        return false;
    const QByteArray last = source.read(tail);
    const bool decrypts = last.size() == tail && Crypto::decryptedCopy(last, key->view()).has_value();
    // Rewinding comes first in the condition so that it happens whatever the verdict. If it fails
    // the answer is false, because a caller copying from here would miss the beginning.
    return source.seek(0) && decrypts;
}
