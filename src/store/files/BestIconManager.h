#pragma once

#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>

// Picks one of the default item icons shipped with the application ("DefaultIcons/item_default_icon_<key>.jpg")
// from a text such as a web address or a title.
class BestIconManager {
public:
    // Icon key -> further names that select it.
    [[nodiscard]] static const QMap<QString, QStringList>& aliasMap();
    // The first icon, in listing order, whose key or one of its aliases the lower-cased name contains; null when
    // none does (and for an empty name).
    [[nodiscard]] static QImage iconWithName(const QString& name);
    // The same choice as a resource path; empty when none.
    [[nodiscard]] static QString iconPathWithName(const QString& name);
};
