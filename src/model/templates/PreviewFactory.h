#pragma once

#include "model/items/ItemInterationController.h"
#include "store/records/FetchRequest.h"
#include "store/records/ManagedObject.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The catalogue of templates of the templates store: which ones the user may use, in which order, by set, section
// and kind, and the search over their titles. Class operations only; every query reads the templates store again.
class PreviewFactory {
public:
    // Available templates sorted by section (descending) then ORDER: the availability order.
    [[nodiscard]] static QList<ManagedObjectPtr> previewAvailableForUser();
    [[nodiscard]] static QList<ManagedObjectPtr> previewAvailableAllOverTheWord();
    [[nodiscard]] static QList<ManagedObjectPtr> previewAvailableForTest();
    [[nodiscard]] static QList<ItemICPtr> previewWithIDs(const QStringList& ids);
    [[nodiscard]] static QList<ManagedObjectPtr> previewICForTemplateSet(const ManagedObjectPtr& set);
    [[nodiscard]] static QList<ManagedObjectPtr> previewForSection(const QString& section, const ManagedObjectPtr& set);
    [[nodiscard]] static QStringList previewSectionForTemplateSet(const ManagedObjectPtr& set);
    // The set's templates section by section ("" first), each section in availability order.
    [[nodiscard]] static QList<ItemICPtr> previewItemICForTemplateSet(const ManagedObjectPtr& set);
    [[nodiscard]] static QStringList allPreviewSection();
    // Distinct sections (a missing one is ""), ascending.
    [[nodiscard]] static QStringList uniqueSectionInList(const QList<ManagedObjectPtr>& items);
    [[nodiscard]] static QList<ManagedObjectPtr> allPreviewForSection(const QString& section);
    [[nodiscard]] static QList<ManagedObjectPtr> allPreviewForType(const QString& kindName);

    // Option 0: titles that contain the text; option 1: the others that are always offered in searches.
    using Selection = std::function<bool(const ManagedObjectPtr& item)>;
    [[nodiscard]] static Selection predicateWithSearch(const QString& text, int option);
    [[nodiscard]] static QList<ManagedObjectPtr> previewICForSearch(const QString& text, int option);
    // Matching titles first, then the templates offered in every search.
    [[nodiscard]] static QList<ItemICPtr> previewItemICSearch(const QString& text);

    [[nodiscard]] static QList<ItemICPtr> itemICFromItems(const QList<ManagedObjectPtr>& items);
    [[nodiscard]] static QStringList availablePreviewSection();
    [[nodiscard]] static QString localizedNameForSection(const QString& section);
    static void printITEMarray(const QList<ManagedObjectPtr>& items);

private:
    [[nodiscard]] static QList<ManagedObjectPtr> templates(const QList<SortDescriptor>& order);
    [[nodiscard]] static QString sectionOf(const ManagedObjectPtr& item);
};
