#pragma once

#include <QString>

#include <array>

// The six-digit entry of the import sheet without its widgets: six fields showing a digit or "#", the current
// field, and whether the key is complete. The sheet forwards keys and pasted text and draws the state.
class SharingKeyEntry {
public:
    enum class Key { Return, Delete, Right, Left, Other };
    static constexpr QChar blank = QLatin1Char('#');

    SharingKeyEntry() { reset(); }

    // Every field blank, the first one current.
    void reset();
    // A released key; `text` is what the key typed (for Other).
    void keyUp(Key key, const QString& text = {});
    // Text that arrived in the hidden input field (typed or pasted): exactly six digits fill every field. The
    // caller empties the input field afterwards in every case.
    void textChanged(const QString& text);
    // A key carried by a link: six digits fill the fields (the import still waits for the user); anything else
    // changes nothing. Answers whether the fields were filled.
    bool fillFromLink(const QString& key);

    [[nodiscard]] QString field(int i) const { return fields_.at(size_t(i)); }
    [[nodiscard]] int index() const { return index_; }
    [[nodiscard]] bool canImport() const;
    [[nodiscard]] QString key() const;

private:
    std::array<QString, 6> fields_;
    int index_ = 0;
};
