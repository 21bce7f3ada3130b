#pragma once

#include <QString>
#include <QStringList>

// Operations on arrays of texts.
class ArrayUtils {
public:
    // The strings joined in order with no separator; "" for an empty array.
    [[nodiscard]] static QString concatenatedArrayString(const QStringList& strings);
};
