#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// The card backgrounds a person can pick for a standard card, found among the resource pictures: a small picture
// has "_XibSMBackground" in its name, its full-size twin the same name without "SM". Grouped into seven sections
// by the first section id the name holds; "Other" is dropped when empty.
class BackgroundCardManager {
public:
    // The section ids in their fixed order.
    [[nodiscard]] static QStringList sectionIds();
    // Sections {"id", "catDesc", "catItems": [{"fileName", "miniature"}]} from the resource directory's top level.
    [[nodiscard]] static QVariantList backgroundBySection();
    // The same from a listing of file names (in listing order).
    [[nodiscard]] static QVariantList backgroundBySection(const QStringList& fileNames);
    // The entries of every section, section by section.
    [[nodiscard]] static QVariantList backgroundOrderBySection();
    // The section that holds the background of that full-size name; empty when none does.
    [[nodiscard]] static QVariantMap getCategoryForFileName(const QString& fileName, const QVariantList& sections);
};
