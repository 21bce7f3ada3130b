/*
 * Builds the delimiter list afresh on each call, so the titles are translated at that moment
 * instead of being kept from an earlier call.
 */
#include "backup/csv/DelimiterHolder.h"

#include "store/resources/LocaleManager.h"

QList<DelimiterHolder> DelimiterHolder::defaultDelimiters() {
    return {
        {LocaleManager::translate(QStringLiteral("Semicolon (;)")), u';'},
        {LocaleManager::translate(QStringLiteral("Comma (,)")), u','},
        {LocaleManager::translate(QString::fromUtf8("Tab Symbol (\u21E5)")), u'\t'},
        {LocaleManager::translate(QStringLiteral("Pipe Symbol (|)")), u'|'},
    };
}
