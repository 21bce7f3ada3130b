/*
 * Wraps the preview items of three fixed templates for the import and gives them their titles. The
 * list is sorted by the translated titles, so its order can change with the language.
 */
#include "backup/csv/TemplateHolder.h"

#include "model/templates/PreviewFactory.h"
#include "store/resources/LocaleManager.h"

#include <algorithm>

QString TemplateHolder::title() const {
    if (!preview_)
        return {};
    const QString id = preview_->itemID();
    if (id == kWebAccountID)
        return LocaleManager::translate(QStringLiteral("Web Account"));
    if (id == kCreditCardID)
        return LocaleManager::translate(QStringLiteral("Credit Card"));
    if (id == kGeneralPurposeID)
        return LocaleManager::translate(QStringLiteral("General Purpose Template"));
    // A template that has no title gives an empty text, as a holder without a preview does.
    return preview_->title().value_or(QString());
}

QList<TemplateHolder> TemplateHolder::importTemplates() {
    QList<TemplateHolder> holders;
    // Null previews are dropped, so the list can be shorter than the three identifiers asked for.
    for (const ItemICPtr& preview : PreviewFactory::previewWithIDs({kWebAccountID, kCreditCardID, kGeneralPurposeID}))
        if (preview)
            holders.append(TemplateHolder(preview));
    std::stable_sort(holders.begin(), holders.end(), [](const TemplateHolder& a, const TemplateHolder& b) {
        return a.title().localeAwareCompare(b.title()) < 0;
    });
    return holders;
}
