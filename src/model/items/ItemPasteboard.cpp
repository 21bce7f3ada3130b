/*
 * Puts references to items on a QMimeData and reads them back, as property lists under two
 * formats. Writing stores one list of dictionaries with id and store name, and a second list of
 * file extensions in the same order. Reading checks the size before parsing and each value's type
 * before use. Its result covers a single store, the first one the caller's predicate accepts.
 */
#include "model/items/ItemPasteboard.h"

#include "platform/PropertyList.h"
#include "store/crypto/CryptoHelper.h"

#include <QMimeData>

namespace {
const QString kItemID = QStringLiteral("itemID");
const QString kContext = QStringLiteral("context");
// In bytes; both readers compare it before parsing, and a payload of exactly 16777216 bytes still
// passes.
constexpr qsizetype kMaximumPayload = 16 * 1024 * 1024;
} // namespace

QVariantMap ItemPasteboard::pasteboardPropertyList(const Entry& entry) {
    return {{kItemID, entry.itemID}, {kContext, entry.context}};
}

void ItemPasteboard::writeItems(QMimeData* mimeData, const QList<Entry>& entries) {
    QVariantList list;
    for (const Entry& entry : entries) {
        list.append(pasteboardPropertyList(entry));
    }
    if (const auto xml = PropertyList::toXml(list)) {
        mimeData->setData(ItemPasteboardType, *xml);
    }
    QVariantList extensions;
    for (const Entry& entry : entries) {
        // An entry without an extension still adds its "", so that position i here belongs to item
        // i of the first list.
        extensions.append(entry.fileExtension);
    }
    if (const auto xml = PropertyList::toXml(extensions)) {
        mimeData->setData(FilePromiseType, *xml);
    }
}

QStringList ItemPasteboard::promisedFileExtensions(const QMimeData* mimeData) {
    if (!mimeData || !mimeData->hasFormat(FilePromiseType)) {
        return {};
    }
    const QByteArray data = mimeData->data(FilePromiseType);
    if (data.size() > kMaximumPayload) {
        return {};
    }
    const auto list = PropertyList::fromData(data);
    QStringList extensions;
    if (!list || list->typeId() != QMetaType::QVariantList) {
        return extensions;
    }
    for (const QVariant& value : list->toList()) {
        if (value.typeId() == QMetaType::QString) {
            extensions.append(value.toString());
        }
    }
    return extensions;
}

bool ItemPasteboard::isPasteBoardContainingItemsInformation(const QMimeData* mimeData) {
    return mimeData && mimeData->hasFormat(ItemPasteboardType);
}

std::optional<ItemPasteboard::Items>
ItemPasteboard::itemsInPasteboard(const QMimeData* mimeData, const std::function<bool(const QString&)>& isKnownStore) {
    if (!isPasteBoardContainingItemsInformation(mimeData)) {
        return std::nullopt;
    }
    const QByteArray data = mimeData->data(ItemPasteboardType);
    if (data.size() > kMaximumPayload) {
        return std::nullopt;
    }
    const auto root = PropertyList::fromData(data);
    if (!root) {
        return std::nullopt;
    }
    // A lone dictionary is treated as a list of one; any other root leaves this empty and the
    // result is none.
    QVariantList dictionaries;
    if (root->typeId() == QMetaType::QVariantList) {
        dictionaries = root->toList();
    } else if (root->typeId() == QMetaType::QVariantMap) {
        dictionaries.append(*root);
    }
    std::optional<Items> items;
    for (const QVariant& value : dictionaries) {
        if (value.typeId() != QMetaType::QVariantMap) {
            continue;
        }
        const QVariantMap dictionary = value.toMap();
        const QString itemId = dictionary.value(kItemID).toString();
        const QString context = dictionary.value(kContext).toString();
        if (!items) {
            // Calling an empty std::function would throw, so it is tested first and then no store
            // counts as known.
            if (context.isEmpty() || !isKnownStore || !isKnownStore(context)) {
                continue;
            }
            // The store is now fixed and the predicate is not asked again: with A unknown and B
            // and C known, entries A, B, C, B give only the ids of B.
            items = Items{context, {}};
        }
        // Every id is looked up in the first store found; one of another store is not there.
        if (context == items->context && CryptoHelper::isUUIDString(itemId) && !items->itemIDs.contains(itemId)) {
            items->itemIDs.append(itemId);
        }
    }
    // Can hold a store with an empty id list, when none of its ids passed the UUID test.
    return items;
}
