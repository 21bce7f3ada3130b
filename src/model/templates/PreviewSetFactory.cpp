/*
 * Builds the ordered list of template groups and reads the section rows through the configuration
 * context. It keeps no state of its own, so each call asks again.
 */
#include "model/templates/PreviewSetFactory.h"

#include "store/stores/ContextManagement.h"
#include "store/errors/ErrorManagement.h"
#include "store/records/ManagedObjectContext.h"

QList<std::shared_ptr<PreviewSetContext>> PreviewSetFactory::availablePreviewSetContextWithAll(bool withAll) {
    QList<std::shared_ptr<PreviewSetContext>> groups;
    if (withAll)
        groups.append(PreviewSetContext::previewSetContext(3));
    for (int group : {1, 0, 2})
        groups.append(PreviewSetContext::previewSetContext(group));
    return groups;
}

QList<ManagedObjectPtr> PreviewSetFactory::availableSection() {
    const auto config = ContextManagement::sharedInstance().configManagedObjectContext();
    QString error;
    // Without a context this takes the same path as a failed fetch; the message then ends with an
    // empty reason, since nothing has written to error.
    const auto sections =
        config ? config->executeFetchRequest(FetchRequest{QStringLiteral("TYPE_SECTION"), Predicate(), {}}, &error)
               : std::nullopt;
    if (!sections) {
        ErrorManagement::displayCriticalErrorMessage(QStringLiteral("availableSection : %1").arg(error));
        return {};
    }
    return *sections;
}
