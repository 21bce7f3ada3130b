#pragma once

#include "store/services/ModelServices.h"

// The model's answers to what the store layer asks of it (category deletion and files, item imports, search
// matching, protected categories, category files). Installed once at start-up.
class ModelServicesProvider : public ModelServices {
public:
    static void install();
    // Back to the store layer's defaults (tests).
    static void uninstall();

    // The item's pictures go stale (kept aside until the lists have new ones): its file changed elsewhere.
    void deprecateThumbnailInformation(const std::shared_ptr<ContextObject>& store,
                                       const ManagedObjectPtr& item) override;
    bool deleteCategory(const std::shared_ptr<ContextObject>& store, const ManagedObjectPtr& category, bool commit,
                        bool notifyRemote) override;
    bool saveCatFile(const std::shared_ptr<ContextObject>& store, const ManagedObjectPtr& category) override;
    void importItems(const std::shared_ptr<ContextObject>& targetStore, const ManagedObjectPtr& targetCategory,
                     const QList<ManagedObjectPtr>& items, int copyOption, const ImportCompletion& completion) override;
    [[nodiscard]] QMap<QString, int> fullTextSearchWithString(const ManagedObjectPtr& item,
                                                              const QString& text) override;
    [[nodiscard]] std::optional<QString> searchableText(const ManagedObjectPtr& item) override;
    [[nodiscard]] QString foldSearchText(const QString& text) override;
    [[nodiscard]] bool isDoubleProtected(const ManagedObjectPtr& category) override;
};
