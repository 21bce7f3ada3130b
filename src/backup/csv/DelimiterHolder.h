#pragma once

#include <QList>
#include <QString>

// One field delimiter the CSV import offers: its title in the pop-up and its character.
class DelimiterHolder {
public:
    DelimiterHolder(QString title, char16_t value) : title_(std::move(title)), value_(value) {}

    [[nodiscard]] const QString& title() const { return title_; }
    [[nodiscard]] char16_t value() const { return value_; }

    // Semicolon, comma, tab and pipe, in that order (the order of the pop-up and of the guess's answer), with
    // their titles translated.
    [[nodiscard]] static QList<DelimiterHolder> defaultDelimiters();

private:
    QString title_;
    char16_t value_;
};
