/*
 * Supplies translated tooltip texts, either through one function per control or by the name of
 * that function. Each function passes a fixed English text to the translator when called and
 * stores nothing, so a caller that wants a new translation has to ask again. The lookup by name
 * goes through a table of function pointers and calls the one it finds.
 */
#include "shell/menus/TooltipManager.h"

#include "store/resources/LocaleManager.h"

#include <QHash>

#include <functional>

// Created at the first call and shared from then on. The tooltip functions are static, so they can
// be used without this instance.
TooltipManager& TooltipManager::sharedInstance() {
    static TooltipManager manager;
    return manager;
}

QString TooltipManager::tooltipForCreateItemButton() {
    return LocaleManager::translate(QStringLiteral("Create a new item"));
}

QString TooltipManager::tooltipForMainActionButton() {
    return LocaleManager::translate(QStringLiteral("Actions"));
}

QString TooltipManager::tooltipForToggleCategoryButton() {
    return LocaleManager::translate(QStringLiteral("Toggle category side bar"));
}

QString TooltipManager::tooltipForViewMode() {
    return LocaleManager::translate(QStringLiteral("Display items as icons, in a list or in columns"));
}

QString TooltipManager::tooltipForLockButton() {
    return LocaleManager::translate(QStringLiteral("Lock quiVern"));
}

QString TooltipManager::tooltipForSearchField() {
    // The adjacent literals join into one string that is translated as a whole. Line breaks, tabs
    // and punctuation belong to that text, so changing one of them changes what the translator is
    // asked for.
    return LocaleManager::translate(QStringLiteral(
        "You can now search for your items by entering:\n- a keyword: all your items that include this word will be "
        "displayed, sorted by relevance.\n- one (or both) of the following search operators:\n\t> 'kind:' followed by "
        "the file type you're looking for (any file extension or 'image', 'video', 'scancard').\n\t> 'favorite:' "
        "followed by 'yes' or 'no'.\n\neg: \t'kind:pdf' > all your pdf documents will be displayed.\n\t'kind:pdf "
        "favorite:yes' > all your pdf documents marked as favorite will be displayed."));
}

QString TooltipManager::tooltipForAddCategoryButton() {
    return LocaleManager::translate(QStringLiteral("Create a new category"));
}

QString TooltipManager::tooltipForEditCategoryButton() {
    return LocaleManager::translate(QStringLiteral("Edit the selected category"));
}

QString TooltipManager::tooltipForMoreActionButton() {
    return LocaleManager::translate(QStringLiteral("More action..."));
}

QString TooltipManager::tooltipNamed(const QString& name) {
    // The table holds functions rather than finished texts: it is built once, but the translation
    // happens at each lookup. A new tooltip function needs a row here before it can be found by
    // name.
    static const QHash<QString, std::function<QString()>> table = {
        {QStringLiteral("tooltipForCreateItemButton"), &tooltipForCreateItemButton},
        {QStringLiteral("tooltipForMainActionButton"), &tooltipForMainActionButton},
        {QStringLiteral("tooltipForToggleCategoryButton"), &tooltipForToggleCategoryButton},
        {QStringLiteral("tooltipForViewMode"), &tooltipForViewMode},
        {QStringLiteral("tooltipForLockButton"), &tooltipForLockButton},
        {QStringLiteral("tooltipForSearchField"), &tooltipForSearchField},
        {QStringLiteral("tooltipForAddCategoryButton"), &tooltipForAddCategoryButton},
        {QStringLiteral("tooltipForEditCategoryButton"), &tooltipForEditCategoryButton},
        {QStringLiteral("tooltipForMoreActionButton"), &tooltipForMoreActionButton},
    };
    // The match is exact and case-sensitive: "tooltipForViewMode" is found, "tooltipforviewmode"
    // gives an empty string.
    const auto found = table.constFind(name);
    return found == table.constEnd() ? QString() : (*found)();
}
