#pragma once

#include "model/items/ItemInterationController.h"

#include <QString>

#include <memory>

class CategoryInteractionController;

// The controller of an item whose content is a document file.
class FileItemIC : public ItemInterationController {
public:
    using ItemInterationController::ItemInterationController;

    [[nodiscard]] static ItemICPtr fileItemWithItem(const ManagedObjectPtr& item);
    // A new, uncommitted document item in the category made from the generic picture template; the file is
    // imported into the item at its first commit.
    [[nodiscard]] static ItemICPtr
    createNewFileItemICintoCatIC(const std::shared_ptr<CategoryInteractionController>& category,
                                 const QString& fileName, const QString& path);
    // The file's size in bytes; 0 (logged) when it cannot be read.
    [[nodiscard]] static qint64 fileSizeInBitesAtPath(const QString& path);
};
