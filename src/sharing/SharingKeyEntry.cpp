/*
 * Holds a six-digit key as six one-character fields plus the index of the field being edited.
 * Typed keys change one field at a time, while a complete key fills all six at once; the key can
 * be read at any moment but is complete only when canImport says so. Every path keeps the index
 * between 0 and 5.
 */
#include "sharing/SharingKeyEntry.h"

#include "sharing/SharingAccessKey.h"

namespace {
// Accepts 0 to 9 alone; QChar::isDigit would also let digits of other scripts through.
bool isDigit(const QString& text) {
    return text.size() == 1 && text.at(0) >= u'0' && text.at(0) <= u'9';
}
} // namespace

void SharingKeyEntry::reset() {
    fields_.fill(QString(blank));
    index_ = 0;
}

void SharingKeyEntry::keyUp(Key key, const QString& text) {
    switch (key) {
    case Key::Return:
        return;
    case Key::Delete:
        // With 1, 2, 3 typed the index is on the empty fourth field, so Delete steps back and
        // clears the 3.
        if (fields_[size_t(index_)] != QString(blank)) {
            fields_[size_t(index_)] = QString(blank);
        } else if (index_ > 0) {
            --index_;
            fields_[size_t(index_)] = QString(blank);
        }
        return;
    case Key::Right:
        if (index_ <= 4)
            ++index_;
        return;
    case Key::Left:
        if (index_ >= 1)
            --index_;
        return;
    case Key::Other:
        // One digit per field: anything else (letters, several characters) is not a digit of the key.
        if (!isDigit(text))
            return;
        fields_[size_t(index_)] = text;
        if (index_ <= 4)
            ++index_;
        return;
    }
}

void SharingKeyEntry::textChanged(const QString& text) {
    fillFromLink(text);
}

bool SharingKeyEntry::fillFromLink(const QString& key) {
    if (!SharingAccessKey::isValid(key))
        return false;
    for (int i = 0; i < 6; ++i)
        fields_[size_t(i)] = key.at(i);
    index_ = 5;
    return true;
}

bool SharingKeyEntry::canImport() const {
    for (const QString& field : fields_)
        if (!isDigit(field))
            return false;
    return true;
}

QString SharingKeyEntry::key() const {
    QString key;
    for (const QString& field : fields_)
        key += field;
    return key;
}
