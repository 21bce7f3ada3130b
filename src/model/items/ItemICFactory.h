#pragma once

#include "model/items/ItemInterationController.h"

#include <QString>

#include <memory>

class CategoryInteractionController;
class ContextObject;

// Builds item controllers from records, turns a document file into a new item, and copies or moves an item's
// files to another item (which may live in another store). Record work happens on the main thread; file work
// runs on the queue the caller picks, normally the store's file-access queue.
class ItemICFactory {
public:
    // A document item (ENC_FILE_NAME set) gets a FileItemIC; nothing for no record.
    [[nodiscard]] static ItemICPtr ItemInterationControllerWithItem(const ManagedObjectPtr& item);
    // A new, uncommitted copy of the source in the category: a new id and creation date, the source's data
    // (encrypted values as they are). Nothing when there is no source or its dictionary form is not an item's.
    [[nodiscard]] static ItemICPtr
    createNewItemICFromItemIC(const ItemICPtr& source, const std::shared_ptr<CategoryInteractionController>& category);
    // A new document item made from the file; nothing for a refused file (no location, a standard card or backup
    // kind, a folder other than a document package). With `copy` the item takes a private copy of the file.
    [[nodiscard]] static ItemICPtr
    createNewItemICWithFileURL(const QString& path, const QString& fileName,
                               const std::shared_ptr<CategoryInteractionController>& category, bool copy = false);

    // Where one item's files are and go.
    struct ItemPlace {
        QString itemId;
        QString categoryId;
        std::shared_ptr<ContextObject> store;
    };
    // Every file of the source item except its information file, copied to the target item's place and checked
    // there. On any failure what was copied is removed again and the answer is false; the source is untouched.
    [[nodiscard]] static bool copyFilesAssociatedWithItem(const ItemPlace& source, const ItemPlace& target);
    // One kind of file; true when the source has none.
    [[nodiscard]] static bool copyFileType(int type, const ItemPlace& source, const ItemPlace& target);
    // Removes the item's directory (the removal handed over to synchronisation) and its cache directory.
    [[nodiscard]] static bool removeFilesAssociatedWithItem(const ItemPlace& item);
    // Copies (copyOption true) or moves the files; a move removes the source only once every file arrived.
    [[nodiscard]] static bool moveFileAssociatedWithItem(const ItemPlace& source, const ItemPlace& target,
                                                         bool copyOption);
    // A location whose path is the extension of the item's document name alone; empty without extension.
    [[nodiscard]] static QString fileURL(const ManagedObjectPtr& item);
};
