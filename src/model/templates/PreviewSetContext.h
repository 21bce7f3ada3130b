#pragma once

#include "model/items/ItemInterationController.h"
#include "store/records/ManagedObject.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

// One of the four template groups of the catalogue (0 wallet, 1 logins, 2 all-purpose, 3 everything), with its
// template sets fetched once and kept for its life.
class PreviewSetContext {
public:
    [[nodiscard]] static std::shared_ptr<PreviewSetContext> previewSetContext(int group);
    explicit PreviewSetContext(int group) : previewSetContext_(group) {}

    [[nodiscard]] int previewSetContext() const { return previewSetContext_; }
    // The TYPE_SECTION name of the group's sets.
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString localizedTitle() const;
    [[nodiscard]] QString localizedDescription() const;
    [[nodiscard]] QString icon() const;

    // The group's sets by ORDER (a failed fetch is reported and not kept).
    [[nodiscard]] QList<ManagedObjectPtr> previewSets();
    [[nodiscard]] QList<ManagedObjectPtr> previews();
    [[nodiscard]] QList<ItemICPtr> previewItemICs();

    // What a template set answers about itself.
    [[nodiscard]] static QList<ItemICPtr> itemICs(const ManagedObjectPtr& set);
    [[nodiscard]] static QImage iconImage(const ManagedObjectPtr& set);
    [[nodiscard]] static int previewCount(const ManagedObjectPtr& set);
    [[nodiscard]] static QString englishTitle(const ManagedObjectPtr& set);
    [[nodiscard]] static QString title(const ManagedObjectPtr& set);
    [[nodiscard]] static QVariantMap toDictionary(const ManagedObjectPtr& set);

private:
    int previewSetContext_ = 0;
    std::optional<QList<ManagedObjectPtr>> internalPreviewSets_;
};
