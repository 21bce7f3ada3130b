#pragma once

#include "model/templates/PreviewSetContext.h"
#include "store/records/ManagedObject.h"

#include <QList>

#include <memory>

// The template groups offered by the new-item sheet and the sections of the templates store.
class PreviewSetFactory {
public:
    // Groups 1, 0, 2, preceded by group 3 (everything) when asked.
    [[nodiscard]] static QList<std::shared_ptr<PreviewSetContext>> availablePreviewSetContextWithAll(bool withAll);
    // Every TYPE_SECTION row of the templates store; nothing when the fetch fails (reported).
    [[nodiscard]] static QList<ManagedObjectPtr> availableSection();
};
