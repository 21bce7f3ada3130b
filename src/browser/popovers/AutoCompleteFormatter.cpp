#include "browser/popovers/AutoCompleteFormatter.h"

std::optional<QString> AutoCompleteFormatter::RetrieveStringBeginningWith(const QStringList& list,
                                                                          const QString& prefix) {
    for (const QString& candidate : list) {
        if (candidate.startsWith(prefix, Qt::CaseSensitive))
            return candidate;
    }
    return std::nullopt;
}

std::optional<AutoCompleteFormatter::Edit> AutoCompleteFormatter::complete(const Edit& proposed,
                                                                           const Edit& before) const {
    // Only text added at the end is completed: deleting or typing in the middle is left alone.
    if (before.location + before.length != before.text.size() || proposed.location <= before.location)
        return std::nullopt;

    if (!separator_) {
        const std::optional<QString> match = RetrieveStringBeginningWith(strings_, proposed.text);
        if (!match)
            return std::nullopt;
        return Edit{*match, proposed.location, int(match->size() - proposed.text.size())};
    }

    QStringList parts = proposed.text.split(QLatin1Char(','));
    const QString prefix = parts.size() >= 2 ? parts.last().trimmed() : proposed.text;
    if (prefix.isEmpty())
        return std::nullopt;
    const std::optional<QString> match = RetrieveStringBeginningWith(strings_, prefix);
    if (!match)
        return std::nullopt;
    parts.removeLast();
    QString text;
    for (const QString& part : parts)
        text += part + QLatin1Char(',');
    text += *match;
    // Blanks around the last entry are dropped, so the selection is placed on the completed part of the new text
    // rather than kept at the typed caret, which would leave a typed letter twice once typing goes on.
    const int added = int(match->size() - prefix.size());
    return Edit{text, int(text.size()) - added, added};
}
