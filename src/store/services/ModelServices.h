#pragma once

#include "store/records/ManagedObject.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class ContextObject;

// What the store layer asks of the item and category controllers above it. The model installs its
// implementation when it starts; the default one works on the records directly with the smallest behaviour that
// keeps files and database consistent.
class ModelServices {
public:
    virtual ~ModelServices() = default;

    [[nodiscard]] static std::shared_ptr<ModelServices> instance();
    // Replaces the implementation (nullptr restores the default one).
    static void setInstance(std::shared_ptr<ModelServices> services);

    // Marks an item's pictures out of date (the default has no pictures to mark).
    virtual void deprecateThumbnailInformation(const std::shared_ptr<ContextObject>& store,
                                               const ManagedObjectPtr& item);
    // Deletes a category with its items; with `notifyRemote` its files are removed from the tree and each removal
    // handed over to synchronisation; with `commit` the database is saved. False when anything failed.
    virtual bool deleteCategory(const std::shared_ptr<ContextObject>& store, const ManagedObjectPtr& category,
                                bool commit, bool notifyRemote);
    // Writes the category's information file into the store's tree and hands it over.
    virtual bool saveCatFile(const std::shared_ptr<ContextObject>& store, const ManagedObjectPtr& category);
    // Brings the items into the target category (copy option 1 copies, 0 moves them: the sources go once their
    // copy is complete). The completion runs on the main queue once, with whether every item arrived.
    using ImportCompletion = std::function<void(bool allImported)>;
    virtual void importItems(const std::shared_ptr<ContextObject>& targetStore, const ManagedObjectPtr& targetCategory,
                             const QList<ManagedObjectPtr>& items, int copyOption, const ImportCompletion& completion);
    // Each search keyword that matches the item, with its number of matches.
    [[nodiscard]] virtual QMap<QString, int> fullTextSearchWithString(const ManagedObjectPtr& item,
                                                                      const QString& text);
    // The text a search looks through for an item: its title and each field value, folded by
    // `foldSearchText` and each followed by SearchIndex::kSeparator; none when the item cannot be read now
    // (and from the default, which leaves searches to `fullTextSearchWithString`).
    [[nodiscard]] virtual std::optional<QString> searchableText(const ManagedObjectPtr& item);
    // A search keyword folded as `searchableText` folds (case, accents and width ignored).
    [[nodiscard]] virtual QString foldSearchText(const QString& text) { return text; }
    // A category with a passcode of its own.
    [[nodiscard]] virtual bool isDoubleProtected(const ManagedObjectPtr& category);
    // The identifier of the current category; empty when none.
    [[nodiscard]] virtual QString currentCategoryID() { return {}; }
    // A default category just created: its name and description in the user's language (the default keeps the
    // shipped texts), and the one that becomes the current category of the local section.
    virtual void localizeDefaultCategory(const ManagedObjectPtr& category) { (void)category; }
    virtual void setCurrentCategory(const ManagedObjectPtr& category) { (void)category; }

    // The files of one imported item: its documents copied from the source directory, then its information file.
    // False when any could not be written.
    [[nodiscard]] virtual bool copyItemFiles(const std::shared_ptr<ContextObject>& target,
                                             const QString& sourceDirectory, const QString& targetDirectory,
                                             const QVariantMap& itemInfo);
};
