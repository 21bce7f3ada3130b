#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

class QMimeData;

// Items on the clipboard and in drags: each item is a property list {"itemID", "context"} under our own type;
// several items are one list. Reading back checks everything, since the clipboard is outside input: an id must
// have the UUID form and the store must be one that is open.
class ItemPasteboard {
public:
    struct Entry {
        QString itemID;
        QString context;                   // the store's name
        QString fileExtension = QString(); // of the file a drop outside the application asks for; "" for none
    };
    struct Items {
        QString context;
        QStringList itemIDs; // in the order they were copied
    };

    static inline const QString ItemPasteboardType = QStringLiteral("application/x-quivern-item");
    // The files the items would become when dropped outside: a list of their extensions, in item order. Only
    // the names are announced; the clear files are made when a drop asks for them, never before.
    static inline const QString FilePromiseType = QStringLiteral("application/x-quivern-item-file-promise");
    // What is written, in this order, and what is read (our type, then dropped file locations).
    [[nodiscard]] static QStringList writableTypes() { return {ItemPasteboardType, FilePromiseType}; }
    [[nodiscard]] static QStringList readableTypes() { return {ItemPasteboardType, QStringLiteral("text/uri-list")}; }
    // The extensions announced under FilePromiseType; empty when there are none.
    [[nodiscard]] static QStringList promisedFileExtensions(const QMimeData* mimeData);

    [[nodiscard]] static QVariantMap pasteboardPropertyList(const Entry& entry);
    // Our type with the list of the items' property lists, then the promised files' extensions.
    static void writeItems(QMimeData* mimeData, const QList<Entry>& entries);
    [[nodiscard]] static bool isPasteBoardContainingItemsInformation(const QMimeData* mimeData);
    // The items of the first known store named on the clipboard, in their order; ids of other stores, ids without
    // the UUID form and dictionaries of another shape are skipped. None when no entry names a known store.
    [[nodiscard]] static std::optional<Items>
    itemsInPasteboard(const QMimeData* mimeData, const std::function<bool(const QString&)>& isKnownStore);

    // The elements (found by id) arranged in the order of the ids; ids without an element are skipped.
    template <class T, class IdOf>
    [[nodiscard]] static QList<T> arrangedInOrderOfIds(const QStringList& ids, const QList<T>& found, IdOf idOf) {
        QList<T> arranged;
        for (const QString& id : ids) {
            for (const T& element : found) {
                if (idOf(element) == id) {
                    arranged.append(element);
                    break;
                }
            }
        }
        return arranged;
    }
};
