#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Completes what a person types in a text field from a list of known strings: once the typed text starts a known
// string, the whole string is proposed with the added part selected, so typing on replaces it. With a separator the
// last entry of a comma-separated list is completed instead of the whole text.
class AutoCompleteFormatter {
public:
    // The text and selection of a field; `location` and `length` count characters.
    struct Edit {
        QString text;
        int location = 0;
        int length = 0;
        bool operator==(const Edit&) const = default;
    };

    void setStrings(const QStringList& strings) { strings_ = strings; }
    [[nodiscard]] const QStringList& strings() const { return strings_; }
    void removeAllStrings() { strings_.clear(); }
    // Any separator switches to list mode; entries are always split at ",".
    void setSeparator(const std::optional<QString>& separator) { separator_ = separator; }
    [[nodiscard]] const std::optional<QString>& separator() const { return separator_; }

    // The completed edit, or nothing when the edit stays as the person made it. `proposed` is the text and caret
    // after the keystroke, `before` the text and selection before it.
    [[nodiscard]] std::optional<Edit> complete(const Edit& proposed, const Edit& before) const;

    // The first string of `list`, in order, that starts with `prefix` (exact comparison); nothing when none does.
    [[nodiscard]] static std::optional<QString> RetrieveStringBeginningWith(const QStringList& list,
                                                                            const QString& prefix);

private:
    QStringList strings_;
    std::optional<QString> separator_;
};
