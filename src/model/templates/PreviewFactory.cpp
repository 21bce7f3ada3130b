/*
 * Reads the template records from the configuration store and filters them in memory. The queries
 * for the user start from previewAvailableForUser and narrow its list with removeIf, which keeps
 * the order, so its sorting carries through to their results. Those that answer controllers
 * convert the records as the last step, in itemICFromItems. Nothing is cached: each query costs a
 * fetch plus an availability test per template, which matters when calling them in a loop.
 */
#include "model/templates/PreviewFactory.h"

#include "model/templates/PreviewIC.h"
#include "platform/Log.h"
#include "store/stores/ContextManagement.h"
#include "store/resources/LocaleManager.h"
#include "store/records/ManagedObjectContext.h"

#include <algorithm>

// A missing store and a failed fetch both give an empty list, which looks the same to callers as a
// store without templates.
QList<ManagedObjectPtr> PreviewFactory::templates(const QList<SortDescriptor>& order) {
    const auto config = ContextManagement::sharedInstance().configManagedObjectContext();
    if (!config)
        return {};
    return config
        ->executeFetchRequest(FetchRequest{QStringLiteral("ITEM"),
                                           Predicate::equal(QStringLiteral("IS_DEFAULT"), QStringLiteral("P")), order})
        .value_or(QList<ManagedObjectPtr>());
}

QString PreviewFactory::sectionOf(const ManagedObjectPtr& item) {
    return item->stringValue(QStringLiteral("PREVIEW_SECTION"));
}

QList<ManagedObjectPtr> PreviewFactory::previewAvailableForUser() {
    // False sorts descending and true ascending: a "3-APPLE" template with ORDER 9 comes before a
    // "0-GENERIC" one with ORDER 1.
    QList<ManagedObjectPtr> result =
        templates({{QStringLiteral("PREVIEW_SECTION"), false}, {QStringLiteral("ORDER"), true}});
    result.removeIf([](const ManagedObjectPtr& item) { return !PreviewIC::isAvailableForUser(item); });
    return result;
}

QList<ManagedObjectPtr> PreviewFactory::previewAvailableAllOverTheWord() {
    // No sort keys are given, so callers cannot count on an order. The device and localisation
    // tests of previewAvailableForUser are not applied here either.
    QList<ManagedObjectPtr> result = templates({});
    result.removeIf([](const ManagedObjectPtr& item) { return !PreviewIC::isAvailableForUserAllOverTheWorld(item); });
    return result;
}

QList<ManagedObjectPtr> PreviewFactory::previewAvailableForTest() {
    return templates({});
}

// The ids select but do not sort: asking for B then A still answers in availability order. An id
// that is unknown or not available to the user is dropped silently, and a repeated id gives one
// result.
QList<ItemICPtr> PreviewFactory::previewWithIDs(const QStringList& ids) {
    QList<ManagedObjectPtr> result = previewAvailableForUser();
    result.removeIf(
        [&](const ManagedObjectPtr& item) { return !ids.contains(item->stringValue(QStringLiteral("ITEM_ID"))); });
    return itemICFromItems(result);
}

QList<ManagedObjectPtr> PreviewFactory::previewICForTemplateSet(const ManagedObjectPtr& set) {
    QList<ManagedObjectPtr> result = previewAvailableForUser();
    // The test for a null set makes it answer an empty list; without it, templates that belong to
    // no set would match.
    result.removeIf(
        [&](const ManagedObjectPtr& item) { return !set || item->object(QStringLiteral("PREVIEW_SET")) != set; });
    return result;
}

QList<ManagedObjectPtr> PreviewFactory::previewForSection(const QString& section, const ManagedObjectPtr& set) {
    QList<ManagedObjectPtr> result = previewICForTemplateSet(set);
    result.removeIf([&](const ManagedObjectPtr& item) { return sectionOf(item) != section; });
    return result;
}

QStringList PreviewFactory::previewSectionForTemplateSet(const ManagedObjectPtr& set) {
    return uniqueSectionInList(previewICForTemplateSet(set));
}

QList<ItemICPtr> PreviewFactory::previewItemICForTemplateSet(const ManagedObjectPtr& set) {
    const QList<ManagedObjectPtr> available = previewICForTemplateSet(set);
    QList<ManagedObjectPtr> ordered;
    // Sections come in ascending order while the list itself has them descending, hence one pass
    // per section. With a in "3-APPLE", b and c in "0-GENERIC" and d in "", the list a, b, c, d
    // becomes d, b, c, a. Each template has exactly one section, so none is lost or repeated.
    for (const QString& section : uniqueSectionInList(available)) {
        for (const ManagedObjectPtr& item : available) {
            if (sectionOf(item) == section)
                ordered.append(item);
        }
    }
    return itemICFromItems(ordered);
}

QStringList PreviewFactory::allPreviewSection() {
    return uniqueSectionInList(previewAvailableForUser());
}

QStringList PreviewFactory::uniqueSectionInList(const QList<ManagedObjectPtr>& items) {
    QStringList sections;
    for (const ManagedObjectPtr& item : items) {
        const QString section = sectionOf(item);
        if (!sections.contains(section))
            sections.append(section);
    }
    // Plain text order: "" comes first and the leading digit decides the rest. A prefix such as
    // "10-" would land before "2-".
    std::sort(sections.begin(), sections.end());
    return sections;
}

QList<ManagedObjectPtr> PreviewFactory::allPreviewForSection(const QString& section) {
    QList<ManagedObjectPtr> result = previewAvailableForUser();
    result.removeIf([&](const ManagedObjectPtr& item) { return sectionOf(item) != section; });
    return result;
}

QList<ManagedObjectPtr> PreviewFactory::allPreviewForType(const QString& kindName) {
    QList<ManagedObjectPtr> result = previewAvailableForUser();
    result.removeIf([&](const ManagedObjectPtr& item) { return !PreviewIC::isOfType(item, kindName); });
    return result;
}

// Option 1 rejects titles that match, so the two selections never share a template: for "card", a
// matching title marked "ALWAYS" belongs to option 0 only. An empty text matches everything, which
// leaves option 1 with nothing. Values other than 1 act as 0. The text is captured by value
// because the returned function outlives this call.
PreviewFactory::Selection PreviewFactory::predicateWithSearch(const QString& text, int option) {
    if (option == 1) {
        return [text](const ManagedObjectPtr& item) {
            return !PreviewIC::contains(item, text) && PreviewIC::isAlawaysAvailableInSearch(item);
        };
    }
    return [text](const ManagedObjectPtr& item) { return PreviewIC::contains(item, text); };
}

QList<ManagedObjectPtr> PreviewFactory::previewICForSearch(const QString& text, int option) {
    const Selection selected = predicateWithSearch(text, option);
    QList<ManagedObjectPtr> result = previewAvailableForUser();
    result.removeIf([&](const ManagedObjectPtr& item) { return !selected(item); });
    return result;
}

QList<ItemICPtr> PreviewFactory::previewItemICSearch(const QString& text) {
    // The two lists can be joined without removing duplicates because their selections exclude
    // each other. Each one reads the store again.
    return itemICFromItems(previewICForSearch(text, 0) + previewICForSearch(text, 1));
}

// Answers one entry per record in the same order, so positions in the two lists correspond.
QList<ItemICPtr> PreviewFactory::itemICFromItems(const QList<ManagedObjectPtr>& items) {
    QList<ItemICPtr> controllers;
    for (const ManagedObjectPtr& item : items)
        controllers.append(ItemInterationController::ItemInterationControllerWithItem(item));
    return controllers;
}

// A fixed list, not read from the store, so a section listed here may have no templates. The empty
// section is last here but first in uniqueSectionInList.
QStringList PreviewFactory::availablePreviewSection() {
    return {QStringLiteral("0-GENERIC"), QStringLiteral("1-SPECIFIC"), QStringLiteral("2-SHOPPING"),
            QStringLiteral("3-APPLE"), QString("")};
}

QString PreviewFactory::localizedNameForSection(const QString& section) {
    return LocaleManager::translate(section);
}

void PreviewFactory::printITEMarray(const QList<ManagedObjectPtr>& items) {
    // A title that does not decrypt is logged as empty, so the record still gets its line.
    for (const ManagedObjectPtr& item : items)
        QV_LOG(QStringLiteral("%1 - %2").arg(PreviewIC::title(item).value_or(QString()),
                                             item->stringValue(QStringLiteral("SEARCH_CRITERIA"))));
}
