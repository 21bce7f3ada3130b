/*
 * Presents one group of template sets, chosen by a number that selects its texts, its icon and the
 * section its sets are fetched from. The path runs from title to previewSets, which fetches the
 * sets, and on to previews, which collects each set's templates through PreviewFactory. The sets
 * are kept after the first successful fetch, while the templates are read again on every call. The
 * functions that take a set describe that record alone and do not use the group's number.
 */
#include "model/templates/PreviewSetContext.h"

#include "model/templates/PreviewFactory.h"
#include "platform/Log.h"
#include "store/resources/BundleResources.h"
#include "store/stores/ContextManagement.h"
#include "store/errors/ErrorManagement.h"
#include "store/resources/LocaleManager.h"
#include "store/records/ManagedObjectContext.h"

std::shared_ptr<PreviewSetContext> PreviewSetContext::previewSetContext(int group) {
    return std::make_shared<PreviewSetContext>(group);
}

// For groups 0 to 2 this is a lookup value: previewSets compares it with SECTION.NAME in the
// store. Translating or rewording those texts would make the fetch find no sets; localizedTitle
// gives the text to show.
QString PreviewSetContext::title() const {
    switch (previewSetContext_) {
    case 0:
        return QStringLiteral("Wallet");
    case 1:
        return QStringLiteral("Computer");
    case 2:
        return QStringLiteral("Others");
    default:
        return LocaleManager::translate(QStringLiteral("All"));
    }
}

QString PreviewSetContext::localizedTitle() const {
    switch (previewSetContext_) {
    case 0:
        return LocaleManager::translate(QStringLiteral("Wallet & Admin"));
    case 1:
        return LocaleManager::translate(QStringLiteral("Username / Password"));
    case 2:
        return LocaleManager::translate(QStringLiteral("All Purpose Templates"));
    default:
        return LocaleManager::translate(QStringLiteral("All"));
    }
}

QString PreviewSetContext::localizedDescription() const {
    switch (previewSetContext_) {
    case 0:
        return LocaleManager::translate(QStringLiteral("Cards, IDs, bank account, ..."));
    case 1:
        return LocaleManager::translate(QStringLiteral("Web accounts, Emails, ..."));
    // Group 2 has no description either and shares the empty answer.
    default:
        return QString();
    }
}

QString PreviewSetContext::icon() const {
    switch (previewSetContext_) {
    case 0:
        return QStringLiteral("MenuIcon_Wallet.png");
    case 1:
        return QStringLiteral("MenuIcon_Login.png");
    case 2:
        return QStringLiteral("MenuIcon_AllPurpose.png");
    default:
        return QString();
    }
}

QList<ManagedObjectPtr> PreviewSetContext::previewSets() {
    // The optional tells "not fetched yet" from "fetched and empty", so a group without sets is
    // not fetched again. Sets added to the store later do not appear in this object.
    if (internalPreviewSets_)
        return *internalPreviewSets_;
    const auto config = ContextManagement::sharedInstance().configManagedObjectContext();
    QString error;
    const auto sets =
        config ? config->executeFetchRequest(FetchRequest{QStringLiteral("PREVIEW_SET"),
                                                          Predicate::equal(QStringLiteral("SECTION.NAME"), title()),
                                                          {{QStringLiteral("ORDER"), true}}},
                                             &error)
               : std::nullopt;
    // Reached when there is no store or the fetch failed, not when it found nothing. The failure
    // is not kept, so the next call tries again and shows the message again if it fails too.
    if (!sets) {
        ErrorManagement::displayCriticalErrorMessage(
            QStringLiteral("previewSetsForContext : %1")
                .arg(error.isEmpty() ? QStringLiteral("no templates store") : error));
        return {};
    }
    internalPreviewSets_ = *sets;
    return *internalPreviewSets_;
}

QList<ManagedObjectPtr> PreviewSetContext::previews() {
    // Group 3 skips the sets and takes every available template, including those that belong to no
    // set.
    if (previewSetContext_ == 3)
        return PreviewFactory::previewAvailableForUser();
    QList<ManagedObjectPtr> result;
    // Templates follow the ORDER of their sets and, within a set, the availability order. Each set
    // costs its own read of the store: 5 sets mean 5 fetches.
    for (const ManagedObjectPtr& set : previewSets())
        result += PreviewFactory::previewICForTemplateSet(set);
    return result;
}

QList<ItemICPtr> PreviewSetContext::previewItemICs() {
    return PreviewFactory::itemICFromItems(previews());
}

QList<ItemICPtr> PreviewSetContext::itemICs(const ManagedObjectPtr& set) {
    return PreviewFactory::itemICFromItems(PreviewFactory::previewICForTemplateSet(set));
}

QImage PreviewSetContext::iconImage(const ManagedObjectPtr& set) {
    const QString path = set ? BundleResources::pathForImageNamed(set->stringValue(QStringLiteral("ICON"))) : QString();
    // A null set and an icon without a path both give a null image, so callers can test the result
    // with isNull.
    return path.isEmpty() ? QImage() : QImage(path);
}

int PreviewSetContext::previewCount(const ManagedObjectPtr& set) {
    // Counts every template linked to the set without testing availability, so it can be larger
    // than the list itemICs gives: 10 linked templates of which 7 are available count as 10.
    return set ? int(set->objects(QStringLiteral("ITEMS")).size()) : 0;
}

QString PreviewSetContext::englishTitle(const ManagedObjectPtr& set) {
    return set ? set->stringValue(QStringLiteral("NAME")) : QString();
}

QString PreviewSetContext::title(const ManagedObjectPtr& set) {
    // The stored English name is the key in the "PreviewGroup" table, so renaming a set in the
    // store also calls for a new entry there.
    return LocaleManager::translate(englishTitle(set), QStringLiteral("PreviewGroup"));
}

// Carries the untranslated name, unlike title. A null set still gives both keys, each with an
// empty text.
QVariantMap PreviewSetContext::toDictionary(const ManagedObjectPtr& set) {
    return {{QStringLiteral("title"), englishTitle(set)},
            {QStringLiteral("iconFile"), set ? set->stringValue(QStringLiteral("ICON")) : QString()}};
}
